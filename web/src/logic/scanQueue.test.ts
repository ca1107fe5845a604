import { describe, expect, it } from 'vitest'
import type { DeskOutcome, PrintResult } from './pickup'
import { ScanQueue } from './scanQueue'

// A desk with a printer the test controls: each print waits until the test
// ends it with the outcome it wants.
function desk(outcomes: Record<string, DeskOutcome> = {}) {
  let now = 10_000
  const calls: { bib: string; again: boolean; finish: (o?: DeskOutcome) => void }[] = []
  const settled: string[] = []
  const queue = new ScanQueue({
    now: () => now,
    quietMs: 600,
    keep: 10,
    print: (bib, again) =>
      new Promise<PrintResult>((resolve) => {
        calls.push({
          bib,
          again,
          finish: (o) => resolve({ outcome: o ?? outcomes[bib] ?? 'printed', detail: '', pickedUpBy: 'Desk 2', pickedUpAt: '2026-12-18 10:00:00' }),
        })
      }),
    onSettled: (s) => settled.push(`${s.bib}:${s.result?.outcome}${s.again ? '+again' : ''}`),
  })
  const flush = () => new Promise((r) => setTimeout(r, 0))
  // Ends the print that runs and lets the queue go on.
  async function finishNext(o?: DeskOutcome) {
    const running = calls.find((c) => !('done' in c))!
    Object.assign(running, { done: true })
    running.finish(o)
    await flush()
  }
  // A scanner: its characters, then Enter, `ms` after the last thing.
  function scan(text: string, ms = 400) {
    now += ms
    for (let i = 0; i < text.length; i++) queue.typed()
    return queue.enter(text)
  }
  return {
    queue,
    calls,
    settled,
    scan,
    finishNext,
    flush,
    pass: (ms: number) => (now += ms),
  }
}

describe('ScanQueue', () => {
  it('prints every scan once, in order, while the printer is slow', async () => {
    const d = desk()
    const bibs = ['A001', 'a002', ' A003 ', 'A004', 'A005', 'A006']
    // Six scans 0.4 s apart while each print would take 1.5 s.
    for (const b of bibs) d.scan(b)
    expect(d.calls.map((c) => c.bib)).toEqual(['A001']) // one print at a time
    expect(d.queue.waiting).toBe(5)
    for (let i = 0; i < bibs.length; i++) await d.finishNext()
    expect(d.calls.map((c) => c.bib)).toEqual(['A001', 'A002', 'A003', 'A004', 'A005', 'A006'])
    expect(d.calls.every((c) => !c.again)).toBe(true)
    expect(d.settled).toEqual(['A001', 'A002', 'A003', 'A004', 'A005', 'A006'].map((b) => `${b}:printed`))
    expect(d.queue.idle).toBe(true)
    // The list: newest first, each with its own outcome.
    expect(d.queue.scans.map((s) => [s.bib, s.state, s.result?.outcome])).toEqual(
      ['A006', 'A005', 'A004', 'A003', 'A002', 'A001'].map((b) => [b, 'done', 'printed']),
    )
  })

  it('keeps each scan apart and loses none, whatever comes back', async () => {
    const d = desk({ B2: 'runnerNotFound', B3: 'printerFailed', B5: 'waiverUnsigned' })
    for (const b of ['B1', 'B2', 'B3', 'B4', 'B5']) d.scan(b, 50)
    for (let i = 0; i < 5; i++) await d.finishNext()
    expect(d.settled).toEqual(['B1:printed', 'B2:runnerNotFound', 'B3:printerFailed', 'B4:printed', 'B5:waiverUnsigned'])
  })

  it('goes on after a print that throws, calling it unknown', async () => {
    let n = 0
    const queue = new ScanQueue({
      print: async () => {
        if (n++ === 0) throw new Error('boom')
        return { outcome: 'printed', detail: '', pickedUpBy: '', pickedUpAt: '' }
      },
    })
    queue.enter('C1')
    queue.enter('C2')
    await expect.poll(() => queue.scans.map((s) => s.result?.outcome ?? '-')).toEqual(['printed', 'unknown'])
    expect(queue.scans[1].result?.detail).toContain('boom')
  })

  it('shows only the last scans but prints every one of them', async () => {
    const d = desk()
    for (let i = 1; i <= 14; i++) d.scan(`D${i}`, 10)
    expect(d.queue.scans.map((s) => s.bib)).toEqual(['D14', 'D13', 'D12', 'D11', 'D10', 'D9', 'D8', 'D7', 'D6', 'D5'])
    for (let i = 1; i <= 14; i++) await d.finishNext()
    expect(d.calls.map((c) => c.bib)).toEqual(Array.from({ length: 14 }, (_, i) => `D${i + 1}`))
  })

  it.each([
    ['an empty Enter (a second Enter of the scanner)', '', 20],
    ['blanks only', '   ', 20],
  ])('takes no scan from %s', (_, text, ms) => {
    const d = desk()
    d.scan('E1')
    expect(d.scan(text, ms)).toBeNull()
    expect(d.queue.scans).toHaveLength(1)
    expect(d.calls).toHaveLength(1)
  })

  it('takes the same bib twice in a row twice: the station decides', async () => {
    const d = desk()
    d.scan('F1')
    d.scan('F1', 100)
    expect(d.queue.scans.map((s) => s.state)).toEqual(['waiting', 'printing'])
    await d.finishNext('printed')
    await d.finishNext('alreadyPickedUp')
    expect(d.calls.map((c) => [c.bib, c.again])).toEqual([
      ['F1', false],
      ['F1', false],
    ])
    expect(d.queue.question?.id).toBe(d.queue.scans[0].id)
  })

  describe('second-ticket question', () => {
    async function asked() {
      const d = desk({ A001: 'alreadyPickedUp' })
      d.scan('A001')
      await d.finishNext()
      expect(d.queue.question?.bib).toBe('A001')
      expect(d.queue.question?.result).toMatchObject({ pickedUpBy: 'Desk 2', pickedUpAt: '2026-12-18 10:00:00' })
      return d
    }

    it('Enter after a quiet moment prints a second ticket with Again', async () => {
      const d = await asked()
      d.pass(700)
      d.queue.enter('')
      expect(d.queue.question).toBeNull()
      expect(d.calls.map((c) => [c.bib, c.again])).toEqual([
        ['A001', false],
        ['A001', true],
      ])
      await d.finishNext('printed')
      expect(d.settled).toEqual(['A001:alreadyPickedUp', 'A001:printed+again'])
    })

    it.each([
      ['right after the question opened', 50, 0],
      ['right after a key', 700, 100],
    ])('ignores Enter %s', async (_, sinceOpen, sinceKey) => {
      const d = await asked()
      d.pass(sinceOpen - sinceKey)
      d.queue.typed()
      d.pass(sinceKey)
      d.queue.enter('')
      expect(d.queue.question?.bib).toBe('A001')
      expect(d.calls).toHaveLength(1)
      // The Enter itself is not quiet either; a later one counts.
      d.pass(600)
      d.queue.enter('')
      expect(d.calls.map((c) => c.again)).toEqual([false, true])
    })

    it('a scan declines it and is queued; the first runner is not printed again', async () => {
      const d = await asked()
      d.scan('A002', 100) // the scanner's characters and its Enter, soon after
      expect(d.queue.question).toBeNull()
      expect(d.calls.map((c) => [c.bib, c.again])).toEqual([
        ['A001', false],
        ['A002', false],
      ])
      d.scan('', 30) // the scanner's second Enter answers nothing
      await d.finishNext()
      expect(d.settled).toEqual(['A001:alreadyPickedUp', 'A001:declined', 'A002:printed'])
      expect(d.queue.scans.map((s) => [s.bib, s.result?.outcome])).toEqual([
        ['A002', 'printed'],
        ['A001', 'declined'],
      ])
      // Who had the kit stays on the declined scan.
      expect(d.queue.scans[1].result?.pickedUpBy).toBe('Desk 2')
    })

    it('Esc and the buttons answer once, whatever the timing', async () => {
      const d = await asked()
      d.queue.answer(false)
      d.queue.answer(true) // a double click finds no question
      d.pass(700)
      d.queue.enter('')
      expect(d.calls).toHaveLength(1)
      expect(d.settled).toEqual(['A001:alreadyPickedUp', 'A001:declined'])

      const e = await asked()
      e.queue.answer(true)
      e.queue.answer(true)
      expect(e.calls.map((c) => c.again)).toEqual([false, true])
    })

    it('is not put while later scans wait: they answer no', async () => {
      const d = desk({ A001: 'alreadyPickedUp' })
      d.scan('A001')
      d.scan('A002')
      await d.finishNext()
      expect(d.queue.question).toBeNull()
      expect(d.calls.map((c) => c.bib)).toEqual(['A001', 'A002'])
      await d.finishNext()
      expect(d.settled).toEqual(['A001:alreadyPickedUp', 'A002:printed'])
    })

    it('holds the queue while open and is never asked for an Again print', async () => {
      const d = await asked()
      d.pass(700)
      d.queue.enter('')
      await d.finishNext('alreadyPickedUp')
      expect(d.queue.question).toBeNull()
      expect(d.settled).toEqual(['A001:alreadyPickedUp', 'A001:alreadyPickedUp+again'])
    })
  })
})
