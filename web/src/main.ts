import { createApp } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import App from './App.vue'
import { locateApi } from './api/client'
import { i18n } from './i18n'
import { router } from './router'
import './style.css'

await locateApi()
createApp(App).use(router).use(i18n).use(ElementPlus).mount('#app')
