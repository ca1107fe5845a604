import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'

// The built files go into the station folder's dist/, beside the files the
// C++ build lays there (assets/buildInfo.txt, assets/printticket.sh, img/):
// ours live under app/ so a rebuild can replace them without touching those.
// Their names carry a hash of their content (index.html none), so the station
// can let browsers keep them; scripts/build-web.sh adds compressed copies.
//
// Element Plus components are imported where a template uses them, each with
// its own styles, so a screen loads only what it shows.
export default defineConfig({
  plugins: [vue(), Components({ resolvers: [ElementPlusResolver({ importStyle: 'css' })], dts: false, dirs: [] })],
  base: './',
  build: {
    outDir: process.env.TESSAFORM_DIST ?? '../build/station/dist',
    emptyOutDir: false,
    assetsDir: 'app',
    target: 'es2022',
    chunkSizeWarningLimit: 600,
  },
  test: {
    include: ['src/**/*.test.ts'],
  },
})
