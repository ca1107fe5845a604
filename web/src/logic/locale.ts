export type Locale = 'en' | 'zh'

// The operator's choice, else the browser's first language that we have:
// Chinese for any zh-*, English otherwise.
export function initialLocale(stored: string | null, browser: readonly string[]): Locale {
  if (stored === 'en' || stored === 'zh') return stored
  for (const lang of browser) {
    if (lang.toLowerCase().startsWith('zh')) return 'zh'
    if (lang.toLowerCase().startsWith('en')) return 'en'
  }
  return 'en'
}
