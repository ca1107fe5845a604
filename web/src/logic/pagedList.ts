// A long list read from the station a page at a time, as the table scrolls:
// 100,000 participants never travel at once. Pages of an older search that
// arrive late are dropped.
//
// The table asks for the rows it shows (want()); only those pages are
// fetched, a few at a time. A scroll bar dragged from the top to the end
// passes thousands of rows on its way: the pages it only passed are no longer
// wanted by the time their turn comes, and are never asked for.

export interface Page<T> {
  total: number
  rows: T[]
}

// One row of the table: the participant once its page is here, else a
// placeholder with the same key, so the table always has a row to draw.
export interface Slot<T> {
  key: string
  index: number
  row: T | undefined
}

export class PagedList<T> {
  total = 0
  onChange: () => void = () => {}
  // Set after a page could not be fetched (the page is asked for again at
  // the next want()).
  onError: (e: unknown) => void = () => {}
  private pages = new Map<number, T[]>()
  private pending = new Map<number, Promise<void>>()
  private failed = new Set<number>()
  private wanted: { first: number; last: number } = { first: 0, last: -1 }
  private generation = 0

  constructor(
    private readonly pageSize: number,
    private readonly fetchPage: (offset: number, limit: number) => Promise<Page<T>>,
    // Pages asked for at the same time at the most.
    private readonly parallel = 2,
  ) {}

  // Starts over (a new search): the first page and the count.
  async reset(): Promise<void> {
    this.generation++
    this.pages.clear()
    this.pending.clear()
    this.failed.clear()
    this.total = 0
    this.wanted = { first: 0, last: this.pageSize - 1 }
    await this.load(0)
  }

  // The table shows rows first..last (inclusive) now: their pages are
  // fetched, and pages wanted earlier but not started are no longer.
  // Resolves when every page of the range is here (or failed).
  want(first: number, last: number): Promise<void> {
    const top = Math.max(0, Math.min(first, last))
    this.wanted = { first: top, last: Math.max(top, last) }
    this.failed.clear()
    return this.settled()
  }

  // Loads rows first..last whatever else is wanted (for tests and tools).
  async ensure(first: number, last: number): Promise<void> {
    const lastRow = Math.min(last, this.total - 1)
    const jobs: Promise<void>[] = []
    for (let p = Math.floor(Math.max(first, 0) / this.pageSize); p * this.pageSize <= lastRow; p++) jobs.push(this.load(p))
    await Promise.all(jobs)
  }

  // Whether row `index` is here.
  has(index: number): boolean {
    return this.pages.has(Math.floor(index / this.pageSize))
  }

  // Every row, loaded or not (undefined) yet.
  rows(): (T | undefined)[] {
    const out = new Array<T | undefined>(this.total)
    for (const [page, rows] of this.pages) {
      const base = page * this.pageSize
      for (let i = 0; i < rows.length && base + i < this.total; i++) out[base + i] = rows[i]
    }
    return out
  }

  // Every row as a slot the table can draw: never undefined, each with a
  // key that stays the same when its page arrives.
  slots(): Slot<T>[] {
    const rows = this.rows()
    const out = new Array<Slot<T>>(this.total)
    for (let i = 0; i < this.total; i++) out[i] = { key: `row-${i}`, index: i, row: rows[i] }
    return out
  }

  private wantedPages(): number[] {
    const lastRow = Math.min(this.wanted.last, this.total - 1)
    const out: number[] = []
    for (let p = Math.floor(this.wanted.first / this.pageSize); p * this.pageSize <= lastRow; p++)
      if (!this.pages.has(p)) out.push(p)
    return out
  }

  // Starts wanted pages while fewer than `parallel` are on their way; each
  // one that ends starts the next that is still wanted. A page that failed
  // waits for the next want().
  private pump(): void {
    for (const page of this.wantedPages()) {
      if (this.pending.size >= this.parallel) break
      if (this.pending.has(page) || this.failed.has(page)) continue
      const generation = this.generation
      this.load(page)
        .catch((e: unknown) => {
          if (generation !== this.generation) return
          this.failed.add(page)
          this.onError(e)
        })
        .finally(() => this.pump())
    }
  }

  // Resolves once no wanted page is on its way any more.
  private async settled(): Promise<void> {
    for (;;) {
      this.pump()
      const inFlight = this.wantedPages()
        .map((p) => this.pending.get(p))
        .filter((j): j is Promise<void> => !!j)
      if (!inFlight.length) return
      await Promise.allSettled(inFlight)
    }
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
