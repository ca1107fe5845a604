// Files the station sends (templates, exports, the event file) are fetched
// like every other answer and saved from memory: the page never navigates to
// the API, which takes only the front-end's own requests.

// The file name of a Content-Disposition header, as fetch() gives it: each
// byte of the header as one character, so a UTF-8 name (名单模板.xlsx) comes
// as Latin-1 pairs and is decoded here. filename* (RFC 6266) wins over
// filename. Without a usable name, `fallback`; a name without an extension
// takes the fallback's (the event file is sent without ".zdb").
export function fileNameFrom(header: string | null, fallback: string): string {
  const name = header ? extendedName(header) ?? plainName(header) : null
  const clean = name ? baseName(name) : ''
  if (!clean) return fallback
  const ext = /\.[^./\\]+$/.exec(fallback)?.[0] ?? ''
  return ext && !/\.[^./\\]+$/.test(clean) ? clean + ext : clean
}

function extendedName(header: string): string | null {
  const m = /filename\*\s*=\s*([^']*)'[^']*'([^;]+)/i.exec(header)
  if (!m) return null
  try {
    return decodeURIComponent(m[2].trim())
  } catch {
    return null
  }
}

function plainName(header: string): string | null {
  const m = /filename\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;]+))/i.exec(header)
  if (!m) return null
  const raw = m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : m[2].trim()
  return utf8FromByteString(raw)
}

// A header value whose characters are bytes: its UTF-8 reading, or the
// value as it is when it is no UTF-8 (or already text).
export function utf8FromByteString(value: string): string {
  if ([...value].some((c) => c.charCodeAt(0) > 0xff)) return value
  const bytes = Uint8Array.from(value, (c) => c.charCodeAt(0))
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    return value
  }
}

// No folders, whatever the header says.
function baseName(name: string): string {
  return name.replace(/^.*[\\/]/, '').trim()
}

// Hands the browser a file to save under `name`.
export function saveFile(data: Blob, name: string): void {
  const url = URL.createObjectURL(data)
  const link = document.createElement('a')
  link.href = url
  link.download = name
  link.rel = 'noopener'
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  // The save has taken the data by the time the next task runs.
  setTimeout(() => URL.revokeObjectURL(url), 0)
}
