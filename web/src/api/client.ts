// The one place that knows the station's API: where it answers, its routes,
// and its envelope. Every view calls these functions and gets either the
// answer's data or an ApiError that says in plain words what went wrong.
import { reactive } from 'vue'
import type {
  ChipCheckCharts,
  ChipCheckRecord,
  ChipRead,
  DeviceMessage,
  DeviceState,
  Envelope,
  EventFileEntry,
  ImportCounts,
  DeskStatus,
  DoubleHandOut,
  LookupSource,
  PairingState,
  Participant,
  PickUp,
  PickUpStatistics,
  Score,
  Setting,
} from './types'
import { fileNameFrom } from '../logic/download'

export const NOT_CONNECTED = 'database not connected, open or create event file first'

// What went wrong, as the page tells the operator (the station's own text
// goes only into a details line):
// - unreachable: no answer at all; timeout: no answer in time;
// - noEvent: the route needs an event file and none is open;
// - forbidden (403), notFound (404), tooLarge (413), stationFault (5xx):
//   refused by the station's layers before or outside the route's work;
// - refused: the route did its checks and said no ("Result": false);
// - unreadable: an answer that is no JSON envelope;
// - notPaired: this station called its host, which does not take it (it
//   holds another key of the event, or none).
export const API_ERROR_KINDS = [
  'unreachable',
  'timeout',
  'noEvent',
  'notPaired',
  'forbidden',
  'notFound',
  'tooLarge',
  'stationFault',
  'refused',
  'unreadable',
] as const
export type ApiErrorKind = (typeof API_ERROR_KINDS)[number]

// The kind of a failed answer from its status (and code, when the station
// names one); `otherwise` for a 200 or any status not listed.
export function errorKind(status: number, body: Record<string, unknown>, otherwise: ApiErrorKind): ApiErrorKind {
  if (body.Outcome === 'noEventFile' || body.Code === 'noEventFile') return 'noEvent'
  if (body.Outcome === 'notPaired') return 'notPaired'
  if (status === 403) return 'forbidden'
  if (status === 404) return 'notFound'
  if (status === 413) return 'tooLarge'
  if (status >= 500) return 'stationFault'
  return otherwise
}

export class ApiError extends Error {
  constructor(
    readonly kind: ApiErrorKind,
    message: string,
    readonly status = 0,
    readonly body: Record<string, unknown> = {},
  ) {
    super(message)
  }
}

// What the whole page shows about the station: whether it answers, and which
// event file is open.
export const station = reactive({
  base: '',
  reachable: true,
  eventFile: '',
  checked: false,
  // The open event lets any host of the network call this station's
  // station routes, paired or not.
  pairingOff: false,
})

// Finds the API: ?api=PORT in the page's address wins, then what the station
// that served the page says in station.json, then the usual port 8809.
export async function locateApi(): Promise<string> {
  const override = new URLSearchParams(window.location.search).get('api')
  let port = override ?? ''
  if (!port) {
    try {
      const answer = await fetch('station.json', { cache: 'no-store' })
      const where = (await answer.json()) as { apiPort?: number }
      if (where.apiPort) port = String(where.apiPort)
    } catch {
      // A page served by something else: the usual port.
    }
  }
  station.base = `${window.location.protocol}//${window.location.hostname}:${port || '8809'}`
  return station.base
}

export function apiUrl(path: string, query: Record<string, string | number> = {}): string {
  const url = new URL(station.base + path)
  for (const [key, value] of Object.entries(query)) url.searchParams.set(key, String(value))
  return url.toString()
}

type Query = Record<string, string | number>

interface Raw {
  status: number
  body: Record<string, unknown>
}

const TIME_LIMIT_MS = 60_000

async function send(method: string, path: string, query: Query = {}, init: RequestInit = {}): Promise<Raw> {
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(), TIME_LIMIT_MS)
  let response: Response
  try {
    response = await fetch(apiUrl(path, query), { ...init, method, signal: abort.signal })
  } catch (e) {
    if (abort.signal.aborted) throw new ApiError('timeout', String(e))
    station.reachable = false
    throw new ApiError('unreachable', String(e))
  } finally {
    clearTimeout(timer)
  }
  station.reachable = true
  const text = await response.text()
  let body: Record<string, unknown> = {}
  if (text.trim()) {
    try {
      body = JSON.parse(firstJsonObject(text)) as Record<string, unknown>
    } catch {
      throw new ApiError(errorKind(response.status, {}, 'unreadable'), text.trim().slice(0, 300), response.status)
    }
  }
  // The station names no code for this yet: its fixed text stands in.
  if (body.Outcome === 'noEventFile' || body.Err === NOT_CONNECTED) {
    station.eventFile = ''
    throw new ApiError('noEvent', NOT_CONNECTED, response.status, body)
  }
  return { status: response.status, body }
}

// A file the station sends, with the name to save it under.
export interface Download {
  name: string
  data: Blob
}

// Fetches a file like any other answer (a CORS request of the page, never a
// navigation). A failure comes as the station's JSON envelope instead of
// the file. The name: the station's Content-Disposition where the browser
// lets the page read it, else the name the station gives that file.
async function fetchFile(path: string, query: Query, fallbackName: string): Promise<Download> {
  let response: Response
  try {
    response = await fetch(apiUrl(path, query), { mode: 'cors', cache: 'no-store' })
  } catch (e) {
    station.reachable = false
    throw new ApiError('unreachable', String(e))
  }
  station.reachable = true
  const type = response.headers.get('Content-Type') ?? ''
  if (response.status !== 200 || type.includes('json')) {
    const text = await response.text()
    let body: Record<string, unknown> = {}
    try {
      body = JSON.parse(firstJsonObject(text)) as Record<string, unknown>
    } catch {
      throw new ApiError(errorKind(response.status, {}, 'unreadable'), text.trim().slice(0, 300), response.status)
    }
    if (body.Outcome === 'noEventFile' || body.Err === NOT_CONNECTED) throw new ApiError('noEvent', NOT_CONNECTED, response.status, body)
    throw failed({ status: response.status, body })
  }
  const data = await response.blob()
  if (data.size === 0) throw new ApiError('unreadable', 'empty file', response.status)
  return { name: fileNameFrom(response.headers.get('Content-Disposition'), fallbackName), data }
}

// A few answers hold two JSON objects back to back; the first one counts.
export function firstJsonObject(text: string): string {
  let depth = 0
  let inString = false
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (inString) {
      if (c === '\\') i++
      else if (c === '"') inString = false
    } else if (c === '"') inString = true
    else if (c === '{' || c === '[') depth++
    else if (c === '}' || c === ']') {
      depth--
      if (depth === 0) return text.slice(0, i + 1)
    }
  }
  return text
}

// The failure text of an answer: "Err", "error" or "msg".
export function failureText(raw: Raw): string {
  const b = raw.body as Envelope & { msg?: string }
  return b.Err || b.error || b.msg || (raw.status !== 200 ? `HTTP ${raw.status}` : '')
}

// An answer that must say "Result": true with status 200.
async function ok(method: string, path: string, query: Query = {}, init: RequestInit = {}) {
  const raw = await send(method, path, query, init)
  if (raw.status !== 200 || raw.body.Result !== true) {
    throw failed(raw)
  }
  return raw.body
}

function failed(raw: Raw): ApiError {
  return new ApiError(errorKind(raw.status, raw.body, 'refused'), failureText(raw), raw.status, raw.body)
}

const get = (path: string, query: Query = {}) => ok('GET', path, query)
const jsonBody = (value: unknown): RequestInit => ({
  body: JSON.stringify(value),
  headers: { 'Content-Type': 'application/json' },
})

// Event files
export const eventFiles = {
  async current(): Promise<string> {
    const body = await get('/api/eventFile/current')
    station.eventFile = String(body.DbPath ?? '')
    station.checked = true
    return station.eventFile
  },
  async create(name: string, fileName: string, eventSettings: string): Promise<void> {
    await get('/api/eventFile/create', {
      Name: name,
      Category: 'Event',
      Description: '',
      Value: eventSettings,
      DbFilePath: fileName,
    })
    station.eventFile = fileName
  },
  async open(path: string): Promise<void> {
    await get('/api/eventFile/open', { DbFilePath: path })
    station.eventFile = path
  },
  async close(): Promise<void> {
    await get('/api/eventFile/close')
    station.eventFile = ''
  },
  async list(): Promise<{ dir: string; files: EventFileEntry[] }> {
    const body = await get('/api/eventFile/files')
    return { dir: String(body.dir ?? ''), files: (body.files as EventFileEntry[] | null) ?? [] }
  },
  async version(): Promise<Record<string, string>> {
    return ((await get('/api/eventFile/version')).version as Record<string, string>) ?? {}
  },
  async addresses(): Promise<{ Name: string; Value: string }[]> {
    const body = await get('/api/eventFile/name')
    return (body.IpInfo as { Name: string; Value: string }[] | null) ?? []
  },
  // The open event file as it stands (the station sends a consistent copy).
  backup(path: string): Promise<Download> {
    const name = path.replace(/^.*[\\/]/, '').replace(/\.zdb$/i, '')
    return fetchFile('/api/fileResource/downloadZdb', { fileName: name, returnType: 'file' }, `${name}.zdb`)
  },
}

// Settings
export const settings = {
  async list(query: { Category?: string; Name?: string } = {}): Promise<Setting[]> {
    return ((await get('/api/settings/crud', query)).settings as Setting[] | null) ?? []
  },
  async create(s: Partial<Setting>): Promise<Setting> {
    const body = await ok('POST', '/api/settings/crud', {}, jsonBody(s))
    return (body.settings as Setting[])[0]
  },
  async update(s: Partial<Setting> & { ID: number }): Promise<void> {
    await ok('PUT', '/api/settings/crud', {}, jsonBody(s))
  },
  async remove(id: number): Promise<void> {
    await ok('DELETE', '/api/settings/crud', { ID: id })
  },
}

export type ImportMode = 'reset' | 'add' | 'update'

// Participants
export const participants = {
  async page(search: string, offset: number, limit: number): Promise<{ total: number; rows: Participant[] }> {
    const body = await get('/api/participant/page', { Search: search, Offset: offset, Limit: limit })
    return { total: Number(body.Total ?? 0), rows: (body.Participants as Participant[] | null) ?? [] }
  },
  byBib(bib: string): Promise<Lookup> {
    return participants.lookUp('bib', bib)
  },
  async byField(field: string, value: string): Promise<Participant[]> {
    return (await participants.lookUp(field, value)).rows
  },
  // The lookup of one field's exact value. On an extension station the host
  // answers it, or this station's own list when the host does not answer in
  // time (source 'localFallback').
  async lookUp(field: string, value: string): Promise<Lookup> {
    const raw = await send('GET', '/api/participant/crud', { Field: field, Value: value })
    if (raw.status !== 200 || raw.body.Result !== true)
      throw failed(raw)
    const source = raw.body.Source
    return {
      rows: (raw.body.Participants as Participant[] | null) ?? [],
      source: source === 'host' || source === 'localFallback' ? source : 'local',
      notPaired: raw.body.HostOutcome === 'notPaired',
    }
  },
  async create(p: Partial<Participant>): Promise<Participant> {
    return (await ok('POST', '/api/participant/crud', {}, jsonBody(p))).Participants as Participant
  },
  async update(p: Partial<Participant> & { ID: number }): Promise<void> {
    await ok('PUT', '/api/participant/crud', {}, jsonBody(p))
  },
  async remove(id: number): Promise<void> {
    await ok('DELETE', '/api/participant/crud', { Field: 'ID', Value: id })
  },
  async removeAll(): Promise<void> {
    await get('/api/participant/deleteAll')
  },
  async count(): Promise<number> {
    return Number((await get('/api/participant/count')).TotalCount ?? 0)
  },
  template(language: 'english' | 'chinese'): Promise<Download> {
    const name = language === 'chinese' ? '名单模板.xlsx' : 'participants_example.xlsx'
    return fetchFile('/api/participant/downloadTemplate', { language, returnType: 'file' }, name)
  },
  export(which: ExportKind): Promise<Download> {
    return fetchFile(`/api/exportFile/${which}`, { returnType: 'file' }, `${which}_export.xlsx`)
  },
  // Puts a workbook into the station folder, where the import reads it.
  async upload(file: File, targetPath: string): Promise<void> {
    const form = new FormData()
    form.append('File', file)
    await ok('POST', '/api/fileResource/upload', { TargetPath: targetPath }, { body: form })
  },
  async dryRun(fileUrl: string, mode: ImportMode): Promise<ImportCounts> {
    return (await get('/api/participant/readFromFileTemp', { fileUrl, mode })) as unknown as ImportCounts
  },
  async import(fileUrl: string, mode: ImportMode): Promise<ImportCounts> {
    return (await get('/api/participant/readFromFile', { fileUrl, mode })) as unknown as ImportCounts
  },
  async fromPlatform(): Promise<void> {
    await get('/api/participant/rovaly')
  },
  async fromHost(): Promise<void> {
    await get('/api/participant/host')
  },
}

export type ExportKind = 'participants' | 'participantsChip' | 'distributeRecords'

export interface Lookup {
  rows: Participant[]
  source: LookupSource
  // The host did not take this station's lookup: it is not paired.
  notPaired: boolean
}

// The pick-up desk
export interface PrintAnswer {
  status: number
  body: Record<string, unknown>
}
export const pickUps = {
  // The print's answer as it came, whatever its status: the desk decides by
  // its "Outcome". `again` asks for a deliberate second ticket.
  async print(bib: string, again = false): Promise<PrintAnswer> {
    try {
      return await send('GET', '/api/distribute/print', again ? { Bib: bib, Again: 1 } : { Bib: bib })
    } catch (e) {
      // No event file open: the answer still names its outcome.
      if (e instanceof ApiError && e.kind === 'noEvent') return { status: e.status, body: e.body }
      throw e
    }
  },
  async deskStatus(): Promise<DeskStatus> {
    const b = await get('/api/distribute/deskStatus')
    return {
      HostBehind: b.HostBehind === true,
      HostPending: Number(b.HostPending ?? 0) || 0,
      LastMerge: typeof b.LastMerge === 'string' ? b.LastMerge : '',
      PlatformPending: Number(b.PlatformPending ?? 0) || 0,
      Role: b.Role === 'extension' ? 'extension' : 'host',
      Station: typeof b.Station === 'string' ? b.Station : '',
    }
  },
  // Runners handed out more than once without a deliberate second ticket
  // (the host station knows every station's pick-ups).
  async doubles(): Promise<DoubleHandOut[]> {
    return ((await get('/api/distribute/doubles')).Doubles as DoubleHandOut[] | null) ?? []
  },
  // This station's newest pick-ups of the open event, newest first.
  async latest(num = 20): Promise<PickUp[]> {
    return ((await get('/api/distribute/latest', { Num: num })).Data as PickUp[] | null) ?? []
  },
  // The event's pick-ups, oldest first (the first `num`).
  async list(num = 9999999999): Promise<PickUp[]> {
    return ((await get('/api/distribute/getAll', { Num: num })).Data as PickUp[] | null) ?? []
  },
}

// Serial ports and desktop readers
export type DeviceTable = Record<string, DeviceState>
export const readers = {
  async ports(): Promise<string[]> {
    const raw = await send('GET', '/api/device/uart/listUartPorts')
    if (raw.body.Err) throw new ApiError('refused', String(raw.body.Err))
    return (raw.body.Result as string[] | null) ?? []
  },
  async list(): Promise<DeviceTable> {
    return ((await send('GET', '/api/device/uart/listUartDevices')).body.Result as DeviceTable) ?? {}
  },
  async open(port: string, baud: string, type: string, version: string, name = ''): Promise<void> {
    await get('/api/device/uart/open', { Port: port, Baud: baud, DeviceType: type, Version: version, Name: name })
  },
  async close(port: string): Promise<void> {
    await get('/api/device/uart/close', { Port: port })
  },
  async remove(port: string): Promise<void> {
    await get('/api/device/uart/delete', { Port: port })
  },
  async start(port = ''): Promise<void> {
    await get('/api/chipCheck/startRead', { Port: port })
  },
  async stop(port = ''): Promise<void> {
    await get('/api/chipCheck/stopRead', { Port: port })
  },
  async records(num: number, newestFirst: boolean): Promise<ChipCheckRecord[]> {
    const body = await get('/api/chipCheck/getRecords', { Num: num, Desc: newestFirst ? 1 : 0 })
    return (body.Records as ChipCheckRecord[] | null) ?? []
  },
  async write(port: string, commandHex: string): Promise<void> {
    await get('/api/chipCheck/writeEpc', { Port: port, Epc: commandHex })
  },
}

// Timing devices over UDP and TCP
export type NetworkKind = 'udp' | 'tcpClient'
export const timingDevices = {
  async list(kind: NetworkKind): Promise<DeviceTable> {
    return ((await send('GET', `/api/device/${kind}/list`)).body.Result as DeviceTable) ?? {}
  },
  async open(kind: NetworkKind, key: string, devicePort: string, name: string): Promise<void> {
    const keyName = kind === 'udp' ? 'PcLocalPort' : 'DeviceIp'
    // The station keeps the state the opener gives; a device that fails
    // later (its socket ends) is listed "false" by the station itself.
    await get(`/api/device/${kind}/init`, { [keyName]: key, DevicePort: devicePort, Name: name, Connected: 'true' })
  },
  async close(kind: NetworkKind, key: string): Promise<void> {
    await get(`/api/device/${kind}/close`, { [kind === 'udp' ? 'PcLocalPort' : 'DeviceIp']: key })
  },
  async remove(kind: NetworkKind, key: string): Promise<void> {
    await get(`/api/device/${kind}/delete`, { [kind === 'udp' ? 'PcLocalPort' : 'DeviceIp']: key })
  },
  async send(kind: NetworkKind, key: string, machineId: string, cmd: string, cmdSN: string, params: string): Promise<void> {
    await ok('POST', '/api/device/socket/send', {
      deviceType: kind === 'udp' ? 'udp' : 'tcp client',
      deviceId: key,
      machineId,
      cmd,
      cmdSN,
      params,
    })
  },
  async messages(num: number, cmd = ''): Promise<DeviceMessage[]> {
    return ((await get('/api/device/socket/getRecords', { Num: num, Cmd: cmd })).Records as DeviceMessage[] | null) ?? []
  },
  async chipReads(num: number): Promise<ChipRead[]> {
    return ((await get('/api/chipData/getAll', { Num: num, Desc: 1 })).ChipData as ChipRead[] | null) ?? []
  },
}

// Host and extension stations. The answers of merge and pull may be empty.
export const stations = {
  async pullSettings(): Promise<void> {
    await get('/api/distribute/extensionSetting')
  },
  async mergeToHost(): Promise<void> {
    const raw = await send('GET', '/api/distribute/queryAndMerge')
    if (raw.status !== 200 || raw.body.Result === false)
      throw failed(raw)
  },
}

// The pairing of the event's stations (this PC only).
function readPairing(body: Record<string, unknown>): PairingState {
  const state: PairingState = {
    code: typeof body.Code === 'string' ? body.Code : '',
    fingerprint: typeof body.Fingerprint === 'string' ? body.Fingerprint : '',
    hostTlsPort: Number(body.HostTlsPort ?? 0) || 0,
    paired: body.Paired === true,
    required: body.Required !== false,
    role: body.Role === 'extension' ? 'extension' : 'host',
    tlsPort: Number(body.TlsPort ?? 0) || 0,
  }
  station.pairingOff = !state.required
  return state
}
export const pairing = {
  async state(): Promise<PairingState> {
    return readPairing(await get('/api/pairing'))
  },
  // A new key: every station paired before must take the new code.
  async renew(): Promise<PairingState> {
    return readPairing(await ok('POST', '/api/pairing/renew'))
  },
  // The host's pairing code, typed or read by the scanner; sent in the
  // body, never in the address.
  async take(code: string): Promise<PairingState> {
    return readPairing(await ok('POST', '/api/pairing/take', {}, jsonBody({ Code: code })))
  },
  async require(required: boolean): Promise<PairingState> {
    return readPairing(await ok('POST', '/api/pairing/require', {}, jsonBody({ Required: required })))
  },
}

// Statistics: these answers carry no "Result" on success.
async function figures<T>(path: string): Promise<T> {
  const raw = await send('GET', path)
  if (raw.status !== 200 || raw.body.Result === false)
    throw failed(raw)
  return raw.body as T
}
export const statistics = {
  chipCheckAndParticipants: () => figures<ChipCheckCharts>('/api/echartsData/getRecords'),
  pickUps: () => figures<PickUpStatistics>('/api/echartsData/claimStatistics'),
}

// Score lookup on the platform
export type ScoreAnswer = { found: true; score: Score } | { found: false; message: string }
export async function queryScore(epc: string): Promise<ScoreAnswer> {
  const raw = await send('GET', '/api/scoreDisplay/queryScore', { Epc: epc })
  if (raw.status === 200 && raw.body.Result === true) return { found: true, score: raw.body.Data as Score }
  if (raw.status === 200 && typeof raw.body.msg === 'string') return { found: false, message: raw.body.msg }
  throw failed(raw)
}
