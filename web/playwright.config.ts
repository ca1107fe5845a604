import { defineConfig } from '@playwright/test'

// Browser tests: Debian's chromium (never a downloaded browser), one worker
// (each test starts its own station; the machine is small).
export default defineConfig({
  testDir: './tests/e2e',
  workers: 1,
  timeout: 90_000,
  expect: { timeout: 15_000 },
  reporter: [['list']],
  outputDir: process.env.TESSAFORM_TEST_OUT ?? '/tmp/tessaform-web-tests',
  use: {
    testIdAttribute: 'data-test',
    viewport: { width: 1400, height: 900 },
    locale: 'en-US',
    launchOptions: {
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
    screenshot: 'only-on-failure',
  },
})
