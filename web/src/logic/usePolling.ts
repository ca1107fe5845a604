// Asks something of the station at once and again a fixed time after each
// answer (never two at a time), until the component or effect scope that
// called it ends. A failing job is tried again at the next turn.
import { getCurrentScope, onScopeDispose } from 'vue'

export interface Polling {
  // Asks now (unless a turn runs) and starts the wait again from its end.
  refresh: () => Promise<void>
  stop: () => void
}

export function usePolling(job: () => Promise<void>, everyMs: number): Polling {
  let timer: ReturnType<typeof setTimeout> | undefined
  let running: Promise<void> | null = null
  let stopped = false

  function turn(): Promise<void> {
    if (stopped) return Promise.resolve()
    if (running) return running
    clearTimeout(timer)
    running = (async () => {
      try {
        await job()
      } catch {
        // the next turn tries again
      } finally {
        running = null
        if (!stopped) timer = setTimeout(turn, everyMs)
      }
    })()
    return running
  }

  function stop() {
    stopped = true
    clearTimeout(timer)
  }

  if (getCurrentScope()) onScopeDispose(stop)
  void turn()
  return { refresh: turn, stop }
}
