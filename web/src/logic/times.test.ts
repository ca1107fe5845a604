import { describe, expect, it } from 'vitest'
import { formatReadTime, parseStationTime } from './times'

describe('read times in the event zone', () => {
  it.each([
    ['2024-05-01T08:30:05.5+08:00', '2024-05-01 08:30:05.500'],
    ['2024-05-01 08:30:05.25+08:00', '2024-05-01 08:30:05.250'],
    // Another zone, and UTC: shown in +08:00, across midnight.
    ['2024-05-01T20:30:00.123456789Z', '2024-05-02 04:30:00.123'],
    ['2024-04-30T23:59:59.999-05:00', '2024-05-01 12:59:59.999'],
    ['2024-05-01T08:30:05+0800', '2024-05-01 08:30:05.000'],
    ['2024-05-01 08:30', '2024-05-01 16:30:00.000'],
    ['0001-01-01T00:00:00Z', ''],
    ['not a time', 'not a time'],
    [undefined, ''],
  ])('%j → %j', (text, shown) => expect(formatReadTime(text)).toBe(shown))

  it('does not depend on the zone of the machine', () => {
    // The same instant in two spellings is the same instant.
    expect(parseStationTime('2024-05-01T08:30:05.5+08:00')).toBe(parseStationTime('2024-05-01T00:30:05.500Z'))
    expect(parseStationTime('2024-05-01T00:30:05.500Z')).toBe(Date.UTC(2024, 4, 1, 0, 30, 5, 500))
  })
})
