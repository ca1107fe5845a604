// Desktop reader types: the DeviceType and Version pair that makes a serial
// device a reader of that type.
export const READER_TYPES = [
  { label: 'A', deviceType: 'desktopReaderA', version: '1' },
  { label: 'B', deviceType: 'desktopReaderB', version: '2' },
  { label: 'C', deviceType: 'desktopReaderC', version: '3' },
  { label: 'D', deviceType: 'desktopReaderD', version: '4' },
] as const

export function readerLabel(deviceType: string, version: string): string {
  return READER_TYPES.find((r) => r.deviceType === deviceType && r.version === version)?.label ?? ''
}

// A write command as the reader gets it: pairs of hexadecimal digits, blanks
// allowed between them; null when it is not that.
export function hexCommand(text: string): string | null {
  const compact = text.replace(/\s+/g, '')
  if (!compact || compact.length % 2 !== 0 || !/^[0-9a-fA-F]+$/.test(compact)) return null
  return compact.toUpperCase()
}
