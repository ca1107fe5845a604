// The pick-up desk's own rules: what a scanned bib is, what the station's
// answer to a print means for the operator, and one print at a time.

// A bib as the station stores it: upper case, no blanks (scanners and
// keyboards add them around and inside).
export function normalizeBib(raw: string): string {
  return raw.replace(/\s+/g, '').toUpperCase()
}

export type Outcome =
  | 'printed' // ticket printed and the pick-up recorded
  | 'printedHostUnreachable' // recorded here; the host gets it with the next merge
  | 'printedPlatformNotTold' // recorded here; the platform was not told
  | 'printerFailed' // recorded, but the ticket printer failed
  | 'notSigned' // waiver not signed: nothing printed
  | 'noRunner' // no participant has this bib
  | 'platformUnreachable' // waiver could not be checked: nothing printed
  | 'settingsMissing' // the event settings lack the platform's race
  | 'failed' // anything else

export interface Verdict {
  outcome: Outcome
  detail: string
}

const NOT_SIGNED = ['未签署免责声明', '该团队有人未签署免责声明']
const HOST_LAN = '主分机未在同一局域网'
const NOTIFY = ['更新领物统计失败', '解析API响应失败']

// What the answer of /api/distribute/print means. `status` 0 with an empty
// body is what a cut connection looks like.
export function judgePrint(status: number, body: Record<string, unknown>): Verdict {
  const err = String(body.Err ?? body.error ?? '')
  if (status === 200 && body.Result === true) return { outcome: 'printed', detail: '' }
  if (err.includes('record not found')) return { outcome: 'noRunner', detail: err }
  if (NOT_SIGNED.includes(err)) return { outcome: 'notSigned', detail: err }
  if (err === 'Rovaly计时赛事ID未设置') return { outcome: 'settingsMissing', detail: err }
  if (err === '可能未联网') return { outcome: 'platformUnreachable', detail: err }
  if (NOTIFY.includes(err)) return { outcome: 'printedPlatformNotTold', detail: err }
  if (err.startsWith('请求失败，状态码：'))
    // Before printing it is the waiver query, after it the notification; the
    // station answers the same words for both, so the safe reading is that
    // nothing was printed.
    return { outcome: 'platformUnreachable', detail: err }
  if (err.includes(HOST_LAN) || 'error' in body) return { outcome: 'printedHostUnreachable', detail: err }
  if (status === 200 && Object.keys(body).length === 0)
    return { outcome: 'platformUnreachable', detail: '' }
  return { outcome: 'failed', detail: err || `HTTP ${status}` }
}

// Whether the pick-up was recorded (the runner counts as picked up).
export function recorded(outcome: Outcome): boolean {
  return outcome.startsWith('printed') || outcome === 'printerFailed'
}

// Whether the banner is good news, a warning or a stop.
export function tone(outcome: Outcome): 'success' | 'warning' | 'error' {
  if (outcome === 'printed') return 'success'
  if (recorded(outcome)) return 'warning'
  return 'error'
}

// Runs one job at a time: a second call while one runs is dropped (a double
// click, or a scanner that sends Enter twice), and so is the same key again
// within `quietMs` after the last one ended.
export class OneAtATime {
  private busy = false
  private lastKey = ''
  private lastEnd = -Infinity

  constructor(
    private readonly quietMs = 800,
    private readonly now: () => number = () => Date.now(),
  ) {}

  get running(): boolean {
    return this.busy
  }

  async run<T>(key: string, job: () => Promise<T>): Promise<T | undefined> {
    if (this.busy) return undefined
    if (key === this.lastKey && this.now() - this.lastEnd < this.quietMs) return undefined
    this.busy = true
    try {
      return await job()
    } finally {
      this.busy = false
      this.lastKey = key
      this.lastEnd = this.now()
    }
  }
}
