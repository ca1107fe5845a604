// A long list read from the station a page at a time, as the table scrolls:
// 100,000 participants never travel at once. Pages of an older search that
// arrive late are dropped.

export interface Page<T> {
  total: number
  rows: T[]
}

export class PagedList<T> {
  total = 0
  onChange: () => void = () => {}
  private pages = new Map<number, T[]>()
  private pending = new Map<number, Promise<void>>()
  private generation = 0

  constructor(
    private readonly pageSize: number,
    private readonly fetchPage: (offset: number, limit: number) => Promise<Page<T>>,
  ) {}

  // Starts over (a new search): the first page and the count.
  async reset(): Promise<void> {
    this.generation++
    this.pages.clear()
    this.pending.clear()
    this.total = 0
    await this.load(0)
  }

  // Makes sure the rows first..last (inclusive) are loaded or on their way.
  async ensure(first: number, last: number): Promise<void> {
    const lastRow = Math.min(last, this.total - 1)
    const jobs: Promise<void>[] = []
    for (let p = Math.floor(Math.max(first, 0) / this.pageSize); p * this.pageSize <= lastRow; p++)
      jobs.push(this.load(p))
    await Promise.all(jobs)
  }

  // Every row, loaded or not (undefined) yet, for a virtualised table.
  rows(): (T | undefined)[] {
    const out = new Array<T | undefined>(this.total)
    for (const [page, rows] of this.pages) {
      const base = page * this.pageSize
      for (let i = 0; i < rows.length && base + i < this.total; i++) out[base + i] = rows[i]
    }
    return out
  }

  private load(page: number): Promise<void> {
    if (this.pages.has(page)) return Promise.resolve()
    const inFlight = this.pending.get(page)
    if (inFlight) return inFlight
    const generation = this.generation
    const job = this.fetchPage(page * this.pageSize, this.pageSize)
      .then((answer) => {
        if (generation !== this.generation) return
        this.total = answer.total
        this.pages.set(page, answer.rows)
        this.onChange()
      })
      .finally(() => {
        if (generation === this.generation) this.pending.delete(page)
      })
    this.pending.set(page, job)
    return job
  }
}
