// The pick-up desk's scan queue: every scan that ends with Enter is taken in
// the order it came and printed one at a time, while the next scans keep
// arriving (a printer may take longer than the scanner's pace).
//
// The second-ticket question: a print answered "alreadyPickedUp" asks the
// operator before anything is printed again. The question takes only its
// own answers: Esc or its buttons (answer()), and an Enter with an empty bib
// field once the desk has been quiet for a moment (a scanner's second Enter
// comes right after its first). A scanned bib arriving while the question is
// open declines it and is queued like any other scan; so do scans that were
// already waiting when the answer came, which is why the question is put
// only when no later scan waits.
//
// Plain TypeScript without Vue: the view calls enter(), typed() and
// answer(), and redraws on onChange. The clock is given, so tests set it.
import { normalizeBib, type PrintResult } from './pickup'

export type ScanState = 'waiting' | 'printing' | 'asking' | 'done'

export interface Scan {
  id: number
  bib: string
  // The station was asked for a deliberate second ticket (Again=1).
  again: boolean
  state: ScanState
  // The outcome once known (state 'asking' or 'done').
  result: PrintResult | null
  // When the Enter was taken, by the queue's clock.
  at: number
}

export interface ScanQueueOptions {
  // Prints one ticket; a failure to reach the station is a result, not a
  // throw (a throw counts as 'unknown').
  print: (bib: string, again: boolean) => Promise<PrintResult>
  now?: () => number
  // How long the desk must be quiet before an Enter answers the question.
  quietMs?: number
  // How many scans the list keeps.
  keep?: number
  onChange?: () => void
  // Called once per scan when its outcome is known, and again when a second
  // ticket for it was printed or declined.
  onSettled?: (scan: Scan) => void
}

function declinedFrom(result: PrintResult | null): PrintResult {
  return { outcome: 'declined', detail: '', pickedUpBy: result?.pickedUpBy ?? '', pickedUpAt: result?.pickedUpAt ?? '' }
}

export class ScanQueue {
  // Newest first, at most `keep`.
  readonly scans: Scan[] = []
  private readonly pending: Scan[] = []
  private current: Scan | null = null
  private asking: Scan | null = null
  private askedAt = -Infinity
  private lastInput = -Infinity
  private nextId = 1
  private readonly now: () => number
  private readonly quietMs: number
  private readonly keep: number

  constructor(private readonly options: ScanQueueOptions) {
    this.now = options.now ?? (() => performance.now())
    this.quietMs = options.quietMs ?? 600
    this.keep = options.keep ?? 10
  }

  // The scan whose second ticket is being asked about, if any.
  get question(): Scan | null {
    return this.asking
  }

  // The scan being printed, if any.
  get printing(): Scan | null {
    return this.current
  }

  // How many scans wait behind the one printing.
  get waiting(): number {
    return this.pending.length
  }

  // Every scan settled, nothing printing or waiting (the question may be open).
  get idle(): boolean {
    return !this.current && this.pending.length === 0
  }

  // A key other than Enter reached the bib field: the desk is not quiet.
  typed(): void {
    this.lastInput = this.now()
  }

  // Enter with what the bib field held. Returns the scan queued, if any.
  enter(raw: string): Scan | null {
    const now = this.now()
    const quietSince = this.lastInput
    this.lastInput = now
    const bib = normalizeBib(raw)
    if (!bib) {
      const asking = this.asking
      if (asking && now - Math.max(quietSince, this.askedAt) >= this.quietMs) this.answer(true)
      return null
    }
    if (this.asking) this.decline()
    // The same bib twice in a row is taken twice too: the station answers
    // the second with alreadyPickedUp, and the question asks first.
    const scan: Scan = { id: this.nextId++, bib, again: false, state: 'waiting', result: null, at: now }
    this.remember(scan)
    this.pending.push(scan)
    this.pump()
    this.changed()
    return scan
  }

  // The operator's answer to the second-ticket question (Esc, the buttons,
  // or Enter after the quiet moment). A second answer finds no question.
  answer(yes: boolean): void {
    const scan = this.asking
    if (!scan) return
    if (!yes) return this.decline()
    this.asking = null
    scan.again = true
    scan.state = 'waiting'
    this.pending.unshift(scan)
    this.pump()
    this.changed()
  }

  private decline(): void {
    const scan = this.asking
    if (!scan) return
    this.asking = null
    this.settle(scan, declinedFrom(scan.result))
    this.pump()
    this.changed()
  }

  private remember(scan: Scan): void {
    this.scans.unshift(scan)
    if (this.scans.length > this.keep) this.scans.length = this.keep
  }

  private settle(scan: Scan, result: PrintResult): void {
    scan.result = result
    scan.state = 'done'
    this.options.onSettled?.(scan)
  }

  private changed(): void {
    this.options.onChange?.()
  }

  private pump(): void {
    if (this.current || this.asking) return
    const scan = this.pending.shift()
    if (!scan) return
    this.current = scan
    scan.state = 'printing'
    this.changed()
    let printing: Promise<PrintResult>
    try {
      printing = this.options.print(scan.bib, scan.again)
    } catch (e) {
      printing = Promise.reject(e)
    }
    printing
      .catch((e: unknown): PrintResult => ({ outcome: 'unknown', detail: String(e), pickedUpBy: '', pickedUpAt: '' }))
      .then((result) => this.finished(scan, result))
  }

  private finished(scan: Scan, result: PrintResult): void {
    this.current = null
    if (result.outcome === 'alreadyPickedUp' && !scan.again && this.pending.length === 0) {
      scan.result = result
      scan.state = 'asking'
      // The quiet moment counts from here.
      this.askedAt = this.now()
      this.asking = scan
      this.options.onSettled?.(scan)
    } else if (result.outcome === 'alreadyPickedUp' && !scan.again) {
      // Later scans wait: the operator has gone on, which answers no; the
      // list still shows who had the kit.
      this.settle(scan, { ...result })
    } else {
      this.settle(scan, result)
    }
    this.changed()
    this.pump()
  }
}
