// How a desk tells the operator what an action did: a short message on
// success, the station's own words on failure.
import { ElMessage, ElMessageBox } from 'element-plus'
import { ref } from 'vue'
import { ApiError } from '../api/client'
import { i18n } from '../i18n'

export function failureMessage(e: unknown): string {
  const t = i18n.global.t
  if (e instanceof ApiError) {
    if (e.kind === 'unreachable') return t('app.unreachable', { address: '' })
    if (e.kind === 'noEvent') return t('app.noEventHint')
    return t('common.failed', { reason: e.message })
  }
  return t('common.failed', { reason: String(e) })
}

export function showFailure(e: unknown): void {
  ElMessage({ type: 'error', message: failureMessage(e), duration: 6000, showClose: true })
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
