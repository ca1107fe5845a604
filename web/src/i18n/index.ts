import { createI18n } from 'vue-i18n'
import { initialLocale, type Locale } from '../logic/locale'
import en from './en'
import zh from './zh'

const STORED = 'tessaform.locale'

export const i18n = createI18n({
  legacy: false,
  locale: initialLocale(localStorage.getItem(STORED), navigator.languages ?? [navigator.language]),
  fallbackLocale: 'en',
  messages: { en, zh },
})

export function setLocale(locale: Locale): void {
  i18n.global.locale.value = locale
  localStorage.setItem(STORED, locale)
  document.documentElement.lang = locale === 'zh' ? 'zh-CN' : 'en'
}
