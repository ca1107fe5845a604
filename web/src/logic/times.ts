// Read times (chip reads, timing reads) as the operator sees them: date,
// time to the millisecond, in the event's zone whatever zone the browser is
// set to. The event runs on China Standard Time (Asia/Shanghai, +08:00 all
// year, no summer time).
export const EVENT_OFFSET_MINUTES = 8 * 60

const TIME = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(Z|[+-]\d{2}:?\d{2})?$/i

// The instant of a station time text (JSON form "2024-05-01T08:30:05.5+08:00"
// or stored form "2024-05-01 08:30:05.5+08:00"; no zone means UTC), in
// milliseconds since 1970; null for no time or the zero time.
export function parseStationTime(text: string): number | null {
  const m = TIME.exec(text.trim())
  if (!m) return null
  const [, y, mo, d, h, mi, s = '0', frac = '', zone = 'Z'] = m
  if (y === '0001') return null
  const ms = Number((frac + '000').slice(0, 3))
  let offset = 0
  if (zone.toUpperCase() !== 'Z') {
    const digits = zone.replace(':', '')
    offset = (digits[0] === '-' ? -1 : 1) * (Number(digits.slice(1, 3)) * 60 + Number(digits.slice(3, 5)))
  }
  return Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s), ms) - offset * 60_000
}

const two = (n: number) => String(n).padStart(2, '0')

// "2024-05-01 08:30:05.500" in the event's zone; a text that is no time is
// shown as it came, the zero time as "".
export function formatReadTime(text: unknown, offsetMinutes = EVENT_OFFSET_MINUTES): string {
  if (typeof text !== 'string') return ''
  const instant = parseStationTime(text)
  if (instant === null) return TIME.test(text.trim()) ? '' : text
  const t = new Date(instant + offsetMinutes * 60_000)
  return (
    `${t.getUTCFullYear()}-${two(t.getUTCMonth() + 1)}-${two(t.getUTCDate())} ` +
    `${two(t.getUTCHours())}:${two(t.getUTCMinutes())}:${two(t.getUTCSeconds())}.${String(t.getUTCMilliseconds()).padStart(3, '0')}`
  )
}

// The time of day of an instant (ms since 1970) in the event's zone,
// "08:30:05".
export function formatClock(instant: number, offsetMinutes = EVENT_OFFSET_MINUTES): string {
  const t = new Date(instant + offsetMinutes * 60_000)
  return `${two(t.getUTCHours())}:${two(t.getUTCMinutes())}:${two(t.getUTCSeconds())}`
}
