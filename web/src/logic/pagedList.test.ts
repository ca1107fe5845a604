import { describe, expect, it } from 'vitest'
import { PagedList } from './pagedList'

function source(total: number) {
  const asked: number[] = []
  const fetch = async (offset: number, limit: number) => {
    asked.push(offset)
    const rows = Array.from({ length: Math.max(0, Math.min(limit, total - offset)) }, (_, i) => offset + i)
    return { total, rows }
  }
  return { asked, fetch }
}

describe('PagedList', () => {
  it('loads the pages a scroll reaches, each once', async () => {
    const s = source(1000)
    const list = new PagedList<number>(100, s.fetch)
    await list.reset()
    expect(list.total).toBe(1000)
    await Promise.all([list.ensure(150, 250), list.ensure(180, 260)])
    expect(s.asked).toEqual([0, 100, 200])
    const rows = list.rows()
    expect(rows).toHaveLength(1000)
    expect(rows[299]).toBe(299)
    expect(rows[300]).toBeUndefined()
    await list.ensure(990, 2000)
    expect(s.asked).toEqual([0, 100, 200, 900])
  })

  it('drops a page of an older search that arrives late', async () => {
    let answer!: (v: { total: number; rows: string[] }) => void
    let calls = 0
    const list = new PagedList<string>(10, async () => {
      calls++
      if (calls === 1) return new Promise((r) => (answer = r))
      return { total: 1, rows: ['new'] }
    })
    const old = list.reset()
    await list.reset()
    answer({ total: 50, rows: ['old'] })
    await old
    expect(list.total).toBe(1)
    expect(list.rows()).toEqual(['new'])
  })
})
