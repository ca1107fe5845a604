import type { Lookup } from '../api/client'

// What the desk says beside a runner an extension station found in its own
// list, as the key of its words: the host refused this station (not paired)
// or did not answer in time. Nothing when the host, or a station without a
// host, answered.
export type FallbackNotice = 'pickup.fallbackNotPaired' | 'pickup.fallback'

export function fallbackNotice(found: Lookup): FallbackNotice | null {
  if (found.source !== 'localFallback') return null
  return found.notPaired ? 'pickup.fallbackNotPaired' : 'pickup.fallback'
}
