import { createApp } from 'vue'
import 'element-plus/theme-chalk/base.css'
// The components' styles come with them; these are called from scripts.
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
import App from './App.vue'
import { locateApi } from './api/client'
import { i18n } from './i18n'
import { router } from './router'
import './style.css'

await locateApi()
createApp(App).use(router).use(i18n).mount('#app')
