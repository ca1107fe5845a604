// Chart options from the station's figures. Empty lists come as null.
import type { CountPair } from '../api/types'

export function pie(title: string, pairs: CountPair[] | null) {
  return {
    title: { text: title, left: 'center', textStyle: { fontSize: 14 } },
    tooltip: { trigger: 'item', formatter: '{b}: {c} ({d}%)' },
    series: [
      {
        type: 'pie',
        radius: ['35%', '65%'],
        top: 30,
        data: (pairs ?? []).map((p) => ({ name: p.name || '—', value: p.value })),
      },
    ],
  }
}

export function bars(title: string, names: string[] | null, values: number[] | null) {
  return {
    title: { text: title, left: 'center', textStyle: { fontSize: 14 } },
    tooltip: { trigger: 'axis' },
    grid: { left: 50, right: 20, top: 40, bottom: 40 },
    xAxis: { type: 'category', data: (names ?? []).map((n) => n || '—') },
    yAxis: { type: 'value', minInterval: 1 },
    series: [{ type: 'bar', data: values ?? [], label: { show: true, position: 'top' } }],
  }
}

// Pick-ups per hour: one line per date over the 24 hours.
export function hourly(title: string, byDate: Record<string, number[]>) {
  const dates = Object.keys(byDate).sort()
  return {
    title: { text: title, left: 'center', textStyle: { fontSize: 14 } },
    tooltip: { trigger: 'axis' },
    legend: { bottom: 0, data: dates },
    grid: { left: 50, right: 20, top: 40, bottom: 50 },
    xAxis: { type: 'category', data: Array.from({ length: 24 }, (_, h) => `${String(h).padStart(2, '0')}:00`) },
    yAxis: { type: 'value', minInterval: 1 },
    series: dates.map((d) => ({ name: d, type: 'line', smooth: true, data: byDate[d] })),
  }
}

export function pairsToSeries(pairs: CountPair[] | null): { names: string[]; values: number[] } {
  return { names: (pairs ?? []).map((p) => p.name), values: (pairs ?? []).map((p) => p.value) }
}
