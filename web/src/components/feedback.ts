// How a desk tells the operator what an action did: a short message on
// success; on failure, words for what the station named in "Outcome", else
// for the kind of failure, with the station's own text only in a details
// line under them.
import { ElMessage, ElMessageBox } from 'element-plus'
import { h, ref } from 'vue'
import { ApiError } from '../api/client'
import { i18n } from '../i18n'

export interface Failure {
  // The operator's words for what went wrong.
  text: string
  // What the station (or the browser) said, for the details line; may be "".
  detail: string
}

// The words for a refusal the station named by its code, if the catalogue
// has them; null otherwise.
export function describeOutcome(e: unknown): Failure | null {
  if (!(e instanceof ApiError) || typeof e.body.Outcome !== 'string') return null
  const key = `errors.outcome.${e.body.Outcome}`
  return i18n.global.te(key) ? { text: i18n.global.t(key), detail: e.message } : null
}

export function describeFailure(e: unknown): Failure {
  const t = i18n.global.t
  const named = describeOutcome(e)
  if (named) return named
  if (e instanceof ApiError) {
    // "unreachable" and "noEvent" carry a browser's or a fixed text: the
    // words say it all.
    const detail = e.kind === 'unreachable' || e.kind === 'noEvent' ? '' : e.message
    return { text: t(`errors.${e.kind}`), detail }
  }
  return { text: t('errors.page'), detail: e instanceof Error ? e.message : String(e) }
}

// The words and the details line in one text (for places with one line).
export function failureMessage(e: unknown): string {
  const f = describeFailure(e)
  return f.detail ? `${f.text} ${i18n.global.t('errors.details', { detail: f.detail })}` : f.text
}

export function showFailure(e: unknown): void {
  const f = describeFailure(e)
  const message = h('div', { 'data-test': 'failure' }, [
    h('div', f.text),
    f.detail ? h('div', { class: 'failure-details', 'data-test': 'failure-details' }, i18n.global.t('errors.details', { detail: f.detail })) : null,
  ])
  ElMessage({ type: 'error', message, duration: 6000, showClose: true })
}

export function showDone(message: string): void {
  ElMessage({ type: 'success', message, duration: 2500 })
}

// An action that runs once at a time and reports its failure; `busy` drives
// the button's loading state, so a second click cannot send it again.
export function useAction<A extends unknown[], T>(job: (...args: A) => Promise<T>) {
  const busy = ref(false)
  async function run(...args: A): Promise<T | undefined> {
    if (busy.value) return undefined
    busy.value = true
    try {
      return await job(...args)
    } catch (e) {
      showFailure(e)
      return undefined
    } finally {
      busy.value = false
    }
  }
  return { busy, run }
}

// Asks before something that cannot be undone; false when the operator
// declines.
export async function confirmed(message: string, title: string): Promise<boolean> {
  try {
    await ElMessageBox.confirm(message, title, { type: 'warning' })
    return true
  } catch {
    return false
  }
}
