import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// The built files go into the station folder's dist/, beside the files the
// C++ build lays there (assets/buildInfo.txt, assets/printticket.sh, img/):
// ours live under app/ so a rebuild can replace them without touching those.
export default defineConfig({
  plugins: [vue()],
  base: './',
  build: {
    outDir: process.env.TESSAFORM_DIST ?? '../build/station/dist',
    emptyOutDir: false,
    assetsDir: 'app',
    target: 'es2022',
    chunkSizeWarningLimit: 1200,
    rollupOptions: {
      output: {
        manualChunks: {
          'element-plus': ['element-plus'],
        },
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts'],
  },
})
