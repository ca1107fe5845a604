import type { EventSettings } from '../api/types'

export const HOST_IP = '127.0.0.1'

export function defaultEventSettings(): EventSettings {
  return { IP: HOST_IP, Signed: false, Sendbib: false, TeamSend: false, TimingID: '', TimingSlug: '' }
}

// Reads the Value of the event settings row; keys the station does not read
// are kept as they are, missing or mistyped ones take their defaults.
export function parseEventSettings(value: string): EventSettings {
  const base = defaultEventSettings()
  let parsed: unknown
  try {
    parsed = JSON.parse(value)
  } catch {
    return base
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return base
  const found = parsed as Record<string, unknown>
  const out: EventSettings = { ...found, ...base }
  for (const key of ['IP', 'TimingID', 'TimingSlug'] as const)
    if (typeof found[key] === 'string') out[key] = found[key] as string
  for (const key of ['Signed', 'Sendbib', 'TeamSend'] as const)
    if (typeof found[key] === 'boolean') out[key] = found[key] as boolean
  return out
}

export function isHost(settings: EventSettings): boolean {
  return settings.IP.trim() === HOST_IP
}

export function isIPv4(text: string): boolean {
  const parts = text.trim().split('.')
  return parts.length === 4 && parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255)
}
