// The desk's "latest pick-ups": this station's newest pick-ups of the open
// event, from the station's own records (another browser at the same
// station, or a page opened again, shows the same list).
import type { PickUp } from '../api/types'

// `records` oldest first, as the station lists them; the `count` newest of
// `station`, newest first (by print time, the later record first on a tie).
export function latestPickUps(records: readonly PickUp[], station: string, count = 20): PickUp[] {
  const mine: { p: PickUp; i: number }[] = []
  records.forEach((p, i) => {
    if (p.Station === station) mine.push({ p, i })
  })
  mine.sort((a, b) => (a.p.PrintTime === b.p.PrintTime ? b.i - a.i : a.p.PrintTime < b.p.PrintTime ? 1 : -1))
  return mine.slice(0, count).map((m) => m.p)
}
