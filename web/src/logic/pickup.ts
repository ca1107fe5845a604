// The pick-up desk's own rules: what a scanned bib is, and what the station's
// answer to a print means for the operator. The station names what happened
// in "Outcome"; its "Err" is a text for people and never decides anything.

// A bib as the station stores it: upper case, no blanks (scanners and
// keyboards add them around and inside).
export function normalizeBib(raw: string): string {
  return raw.replace(/\s+/g, '').toUpperCase()
}

// The outcomes the station names in the print's answer.
export const STATION_OUTCOMES = [
  'printed',
  'printedHostNotTold',
  'printedPlatformNotTold',
  'alreadyPickedUp',
  'waiverUnsigned',
  'runnerNotFound',
  'printerFailed',
  'noEventFile',
  'noTimingEvent',
  'platformUnreachable',
  'platformRefused',
  'notRecorded',
  'hostUnknown',
  'notPaired',
] as const
export type StationOutcome = (typeof STATION_OUTCOMES)[number]

// What the desk itself can tell about a scan beside the station's outcomes:
// the station did not answer; it answered something this desk cannot read (so
// whether a ticket came out is not known); the operator (or the next scan)
// declined a second ticket.
export const DESK_OUTCOMES = ['unreachable', 'unknown', 'declined'] as const
export type DeskOutcome = StationOutcome | (typeof DESK_OUTCOMES)[number]
export const ALL_OUTCOMES: readonly DeskOutcome[] = [...STATION_OUTCOMES, ...DESK_OUTCOMES]

// How the banner looks: good news, a question or a doubt, or a stop.
export type BannerKind = 'success' | 'warning' | 'error'
// The tone the desk plays: a ticket came out, or none did.
export type Sound = 'printed' | 'refused'

export interface OutcomeRule {
  kind: BannerKind
  // A ticket was printed and the pick-up recorded.
  printed: boolean
  sound: Sound | null
  // A second line under the banner for a print that went out with a loose end.
  note: boolean
}

const printed = (note: boolean): OutcomeRule => ({ kind: 'success', printed: true, sound: 'printed', note })
const stop: OutcomeRule = { kind: 'error', printed: false, sound: 'refused', note: false }

export const OUTCOME_RULES: Record<DeskOutcome, OutcomeRule> = {
  printed: printed(false),
  printedHostNotTold: printed(true),
  printedPlatformNotTold: printed(true),
  alreadyPickedUp: { kind: 'warning', printed: false, sound: 'refused', note: false },
  waiverUnsigned: stop,
  runnerNotFound: stop,
  printerFailed: stop,
  noEventFile: stop,
  noTimingEvent: stop,
  platformUnreachable: stop,
  platformRefused: stop,
  notRecorded: stop,
  hostUnknown: stop,
  notPaired: stop,
  unreachable: stop,
  unknown: { kind: 'warning', printed: false, sound: 'refused', note: false },
  declined: { kind: 'warning', printed: false, sound: null, note: false },
}

// The catalogue keys of an outcome: the banner's sentence, the short label
// of the scan list, and the note under the banner where there is one.
export function bannerKey(outcome: DeskOutcome): string {
  return `pickup.outcome.${outcome}`
}
export function shortKey(outcome: DeskOutcome): string {
  return `pickup.short.${outcome}`
}
export function noteKey(outcome: DeskOutcome): string | null {
  return OUTCOME_RULES[outcome].note ? `pickup.note.${outcome}` : null
}

// One print as the desk keeps it.
export interface PrintResult {
  outcome: DeskOutcome
  // The station's text for people, shown only in the details line.
  detail: string
  // For alreadyPickedUp: where and when the kit went out ("" when unknown).
  pickedUpBy: string
  pickedUpAt: string
}

function isStationOutcome(value: unknown): value is StationOutcome {
  return typeof value === 'string' && (STATION_OUTCOMES as readonly string[]).includes(value)
}

// What the answer of /api/distribute/print means. An answer without a known
// outcome counts as printed only when the station says "Result": true;
// otherwise whether a ticket came out is unknown, never "not printed".
export function readPrintAnswer(status: number, body: Record<string, unknown>): PrintResult {
  const detail = typeof body.Err === 'string' ? body.Err : typeof body.error === 'string' ? body.error : ''
  const text = (v: unknown) => (typeof v === 'string' ? v : '')
  let outcome: DeskOutcome
  if (isStationOutcome(body.Outcome)) outcome = body.Outcome
  else if (body.Result === true) outcome = 'printed'
  else outcome = 'unknown'
  return {
    outcome,
    detail: detail || (outcome === 'unknown' && status !== 200 ? `HTTP ${status}` : ''),
    pickedUpBy: text(body.PickedUpBy),
    pickedUpAt: text(body.PickedUpAt),
  }
}
