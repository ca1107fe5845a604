// A real station for the browser tests: the built program and front-end
// copied into a temporary station folder, started on free ports with a test
// printer program, stopped and removed afterwards.
import { type ChildProcess, spawn } from 'node:child_process'
import fs from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const SOURCE = path.resolve(process.env.TESSAFORM_STATION_DIR ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../build/station'))

// A TCP port that nothing listens on right now, on any address.
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.once('error', reject)
    // Every address, as the station binds its API.
    server.listen(0, () => {
      const { port } = server.address() as net.AddressInfo
      server.close(() => resolve(port))
    })
  })
}

// Thrown by a check that knows waiting longer is no use.
export class GiveUp extends Error {}

// Polls `check` until it gives a value other than undefined, or fails after
// `ms`.
export async function waitFor<T>(what: string, check: () => Promise<T | undefined> | T | undefined, ms = 20_000): Promise<T> {
  const deadline = Date.now() + ms
  for (;;) {
    try {
      const value = await check()
      if (value !== undefined) return value
    } catch (e) {
      if (e instanceof GiveUp) throw e
      // not yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 25))
  }
}

// The station's environment beyond the defaults: TESSAFORM_* settings such
// as TESSAFORM_PRINTER_PROGRAM, given the station's folder.
export interface StationOptions {
  env?: (folder: string) => Record<string, string>
}

// The test printer: notes each ticket it is given; fails while the file
// printer-fails exists. `seconds` makes it as slow as a real one.
export function testPrinter(file: string, seconds = 0): string {
  const wait = seconds > 0 ? `sleep ${seconds}\n` : ''
  fs.writeFileSync(file, `#!/bin/sh\n[ -e printer-fails ] && exit 3\n${wait}echo "$1" >> printed.txt\n`, { mode: 0o755 })
  return file
}

export class Station {
  readonly folder: string
  apiPort = 0
  webPort = 0
  private process?: ChildProcess
  private out = ''

  constructor(private readonly options: StationOptions = {}) {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaform-web-'))
    fs.cpSync(path.join(SOURCE, 'dist'), path.join(this.folder, 'dist'), { recursive: true })
    fs.copyFileSync(path.join(SOURCE, 'tessaform'), path.join(this.folder, 'tessaform'))
    fs.chmodSync(path.join(this.folder, 'tessaform'), 0o755)
    const printer = testPrinter(path.join(this.folder, 'test-printer.sh'))
    fs.writeFileSync(path.join(this.folder, 'tessaform.conf'), `printer_program = ${printer}\n`)
  }

  get printed(): string[] {
    const file = path.join(this.folder, 'printed.txt')
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : []
  }

  async start(): Promise<this> {
    this.apiPort = await freePort()
    const webPort = await freePort()
    const env: NodeJS.ProcessEnv = { ...process.env, ENVIRONMENT: 'development' }
    for (const key of Object.keys(env)) if (key.startsWith('TESSAFORM_')) delete env[key]
    // Where the station answers paired stations (TLS with the event's key).
    env.TESSAFORM_STATION_TLS_PORT = String(await freePort())
    Object.assign(env, this.options.env?.(this.folder))
    this.process = spawn('./tessaform', [String(webPort), String(this.apiPort)], {
      cwd: this.folder,
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    this.process.stdout!.on('data', (d: Buffer) => (this.out += d.toString()))
    this.process.stderr!.on('data', (d: Buffer) => (this.out += d.toString()))
    // The port probe may move the front-end: the banner says where it is.
    this.webPort = await waitFor('the banner', () => {
      const m = /http:\/\/[^:\s]+:(\d+)\n/.exec(this.out)
      return m ? Number(m[1]) : undefined
    })
    await waitFor('the API', async () => {
      if (this.process?.exitCode !== null) throw new GiveUp(`tessaform ended: ${this.out}`)
      return (await fetch(this.api('/api?addNum=0'))).ok ? true : undefined
    })
    await waitFor('the front-end', async () => ((await fetch(this.page)).ok ? true : undefined))
    return this
  }

  get page(): string {
    return `http://127.0.0.1:${this.webPort}/`
  }

  api(pathAndQuery: string): string {
    return `http://127.0.0.1:${this.apiPort}${pathAndQuery}`
  }

  async get(pathAndQuery: string): Promise<Record<string, unknown>> {
    const answer = await fetch(this.api(pathAndQuery))
    const text = await answer.text()
    return text ? (JSON.parse(text) as Record<string, unknown>) : {}
  }

  async post(pathAndQuery: string, body: unknown): Promise<Record<string, unknown>> {
    const answer = await fetch(this.api(pathAndQuery), {
      method: 'POST',
      body: JSON.stringify(body),
      headers: { 'Content-Type': 'application/json' },
    })
    return (await answer.json()) as Record<string, unknown>
  }

  // An event file opened as the front-end creates one: host station, no
  // platform checks, unless the event settings given say otherwise.
  async createEvent(name = 'Marathon', eventSettings: Record<string, unknown> = {}): Promise<void> {
    const settings = { IP: '127.0.0.1', Signed: false, Sendbib: false, TeamSend: false, TimingID: '', TimingSlug: '', ...eventSettings }
    const q = new URLSearchParams({ Name: name, Category: 'Event', Value: JSON.stringify(settings), DbFilePath: `${name}.zdb` })
    const answer = await this.get(`/api/eventFile/create?${q}`)
    if (answer.Result !== true) throw new Error(JSON.stringify(answer))
  }

  get output(): string {
    return this.out
  }

  // Ends the process at once, as a crash or a power cut would.
  async kill(): Promise<void> {
    const p = this.process
    if (p && p.exitCode === null && p.signalCode === null) {
      const ended = new Promise((r) => p.once('exit', r))
      p.kill('SIGKILL')
      await ended
    }
  }

  // The station killed and started again in its folder, on new ports.
  async restart(): Promise<this> {
    await this.kill()
    this.out = ''
    return this.start()
  }

  async stop(): Promise<void> {
    await this.kill()
    fs.rmSync(this.folder, { recursive: true, force: true })
  }
}
