import base from './playwright.config'
import { defineConfig } from '@playwright/test'

// The front-end's figures (bench/): run by bench/frontend.sh, never in the tests.
export default defineConfig({ ...base, testDir: './bench', testMatch: '**/*.bench.ts', timeout: 900_000 })
