// The desk's tones through the Web Audio API: one short high tone when a
// ticket came out, two low ones when none did, so the operator hears the
// outcome without looking. The volume (0 = off, up to 1) is kept in this
// browser.
import type { Sound } from './pickup'

const STORED = 'tessaform.pickup.volume'
const DEFAULT_VOLUME = 0.5

export function storedVolume(storage: Pick<Storage, 'getItem'> = localStorage): number {
  const raw = storage.getItem(STORED)
  if (raw === null || raw.trim() === '') return DEFAULT_VOLUME
  const value = Number(raw)
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : DEFAULT_VOLUME
}

export function storeVolume(volume: number, storage: Pick<Storage, 'setItem'> = localStorage): void {
  storage.setItem(STORED, String(Math.min(1, Math.max(0, volume))))
}

// Each tone: its beeps as [frequency in Hz, start and length in seconds].
export const TONES: Record<Sound, [number, number, number][]> = {
  printed: [[1320, 0, 0.12]],
  refused: [
    [330, 0, 0.16],
    [262, 0.2, 0.22],
  ],
}

let context: AudioContext | null = null

export function play(sound: Sound, volume: number): void {
  if (volume <= 0 || typeof AudioContext === 'undefined') return
  try {
    context ??= new AudioContext()
    if (context.state === 'suspended') void context.resume()
    const start = context.currentTime + 0.01
    for (const [frequency, offset, length] of TONES[sound]) {
      const oscillator = context.createOscillator()
      const gain = context.createGain()
      oscillator.type = 'square'
      oscillator.frequency.value = frequency
      // A short fade at both ends: no clicks.
      gain.gain.setValueAtTime(0, start + offset)
      gain.gain.linearRampToValueAtTime(volume * 0.3, start + offset + 0.01)
      gain.gain.setValueAtTime(volume * 0.3, start + offset + length - 0.02)
      gain.gain.linearRampToValueAtTime(0, start + offset + length)
      oscillator.connect(gain).connect(context.destination)
      oscillator.start(start + offset)
      oscillator.stop(start + offset + length)
    }
  } catch {
    // a desk without sound still works
  }
}
