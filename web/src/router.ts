import { createRouter, createWebHashHistory } from 'vue-router'

// One view per desk. Hash addresses: the station serves files only, so every
// address of the application is the one index.html.
export const desks = [
  { path: '/event', name: 'event', icon: 'Files', component: () => import('./views/EventView.vue') },
  { path: '/settings', name: 'settings', icon: 'Setting', component: () => import('./views/SettingsView.vue') },
  { path: '/participants', name: 'participants', icon: 'User', component: () => import('./views/ParticipantsView.vue') },
  { path: '/pickup', name: 'pickup', icon: 'Printer', component: () => import('./views/PickupView.vue') },
  { path: '/chip-check', name: 'chipCheck', icon: 'Cpu', component: () => import('./views/ChipCheckView.vue') },
  { path: '/devices', name: 'devices', icon: 'Connection', component: () => import('./views/DevicesView.vue') },
  { path: '/stations', name: 'stations', icon: 'Share', component: () => import('./views/StationsView.vue') },
  { path: '/statistics', name: 'statistics', icon: 'PieChart', component: () => import('./views/StatisticsView.vue') },
  { path: '/score', name: 'score', icon: 'Trophy', component: () => import('./views/ScoreView.vue') },
] as const

export const router = createRouter({
  history: createWebHashHistory(),
  routes: [{ path: '/', redirect: '/event' }, ...desks.map((d) => ({ path: d.path, name: d.name, component: d.component }))],
})
