// Records and answers of the station's API, as the station writes them.

export interface Envelope {
  Result?: boolean
  Err?: string
  error?: string
  message?: unknown
}

export interface BaseRecord {
  ID: number
  CreatedAt: string
  UpdatedAt: string
  DeletedAt: string | null
}

export interface Participant extends BaseRecord {
  Bib: string
  Name: string
  Gender: string
  Contest: string
  ChipCode: string
  IdType: string
  IdCode: string
  MobilePhone: string
  Nation: string
  City: string
  Team: string
  Birthday: string
  AgeGroup: string
  StartZone: string
  Email: string
  ClothingSizes: string
  Window: string
  IsPrint: string
  Age: number
  Type: string
  [userDefined: `UserDefinedValue${number}`]: string
}

export interface Setting extends BaseRecord {
  Name: string
  Category: string
  Description: string
  Value: string
}

export interface PickUp extends BaseRecord {
  UUID: string
  Name: string
  Gender: string
  Contest: string
  Bib: string
  IdCode: string
  RepresentativeName: string
  RepresentativeIdCode: string
  RepresentativePhone: string
  PrintTime: string
  // The station that handed the kit out.
  Station: string
  // "1" for a deliberate second ticket, else "".
  Again: string
}

// Where a participant lookup's answer came from: the host station, this
// station (it is the host, or a lone station), or this station's own list
// because the host did not answer in time.
export type LookupSource = 'host' | 'local' | 'localFallback'

// How this desk's station stands with the host and the platform.
export interface DeskStatus {
  // This extension has pick-ups the host has not confirmed yet.
  HostBehind: boolean
  // How many of them, where the station tells (0 otherwise).
  HostPending: number
  // The last merge to the host: when and how it went ("" if none yet).
  LastMerge: string
  // Platform notifications waiting to be sent again.
  PlatformPending: number
  Role: 'host' | 'extension'
  Station: string
}

// A runner whose kit went out more than once without a deliberate second
// ticket.
export interface DoubleHandOut {
  Bib: string
  Name: string
  PickUps: { UUID: string; Station: string; PrintTime: string; Again: string }[]
}

export interface ChipCheckRecord extends BaseRecord {
  ChipCode: string
}

export interface ChipRead extends BaseRecord {
  [field: string]: unknown
}

export interface DeviceMessage extends BaseRecord {
  [field: string]: unknown
}

export interface EventFileEntry {
  fileName: string
  fileSize: number
  modTime: string
}

export interface DeviceState {
  Name: string
  Description: string
  DeviceType: string
  Version: string
  Connected: string
}

export interface ImportCounts {
  readRowNum: number
  readColNum: number
  addRowNum: number
  updateRowNum: number
  // Rows without a bib: left out.
  skipRowNum?: number
  titles: string[] | null
}

export interface CountPair {
  name: string
  value: number
}

export interface ChipCheckCharts {
  count: number
  genderCounts: CountPair[] | null
  contestCounts: CountPair[] | null
  pGenderCounts: CountPair[] | null
  pContestCounts: CountPair[] | null
  nationCounts: CountPair[] | null
  ageGroupCounts: CountPair[] | null
  nationChartData: { nationData: string[] | null; nationValues: number[] | null }
  ageGroupChartData: { ageGroupData: string[] | null; ageGroupValues: number[] | null }
  dailyChartData: { dailyData: string[] | null; dailyValues: number[] | null }
}

export interface PickUpStatistics {
  claimCountsByDay: { claimCountsByDayX: string[] | null; claimCountsByDayY: number[] | null }
  contestCount: CountPair[] | null
  count: number
  hourlyCounts: Record<string, number[]>
}

export interface Score {
  Bib: string
  Name: string
  NetScore: string
  TotalScore: string
}

// The keys of the event settings that the station reads; the front-end keeps
// any other key it finds.
export interface EventSettings {
  IP: string
  Signed: boolean
  Sendbib: boolean
  TeamSend: boolean
  TimingID: string
  TimingSlug: string
  [other: string]: unknown
}

// How this station's event is paired with its other stations.
export interface PairingState {
  // The host's pairing code ("" on an extension).
  code: string
  // The key's name, the same on every station paired with one host.
  fingerprint: string
  // The host's TLS port named by the code taken (0 when none).
  hostTlsPort: number
  // This station holds a key taken from a host.
  paired: boolean
  // Other hosts must be paired to call this station.
  required: boolean
  role: 'host' | 'extension'
  // Where this station answers paired stations.
  tlsPort: number
}
