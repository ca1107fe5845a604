// A small, plausible race for screenshots and figures.
const SURNAMES = ['Li', 'Wang', 'Zhang', 'Liu', 'Chen', 'Yang', 'Smith', 'Müller', 'Tanaka', 'García']
const GIVEN = ['Lei', 'Mei', 'Wei', 'Jing', 'Sam', 'Anna', 'Ken', 'Lucía', 'Tom', 'Yu']
const CONTESTS = ['marathon', 'half marathon', '10K']
const NATIONS = ['CN', 'CN', 'CN', 'JP', 'DE', 'ES', 'UK', 'US']
const HEADER = ['bib', 'name', 'gender', 'contest', 'chip code', 'ID Code', 'nation', 'team', 'clothing size', 'mobile phone']

function idNumber(i: number): string {
  const year = 1960 + (i % 45)
  const month = String(1 + (i % 12)).padStart(2, '0')
  const day = String(1 + (i % 28)).padStart(2, '0')
  return `110101${year}${month}${day}${String(1000 + (i % 9000)).slice(-4)}`
}

export function bib(i: number): string {
  return `${'ABC'[i % 3]}${String(i).padStart(5, '0')}`
}

export function participantRows(count: number): string[][] {
  const rows = [HEADER]
  for (let i = 1; i <= count; i++) {
    rows.push([
      bib(i),
      `${SURNAMES[i % SURNAMES.length]} ${GIVEN[(i * 7) % GIVEN.length]}`,
      i % 2 ? 'M' : 'F',
      CONTESTS[i % 3],
      `E200${(0x10000000 + i).toString(16).toUpperCase()}`,
      idNumber(i),
      NATIONS[i % NATIONS.length],
      i % 5 === 0 ? `Team ${i % 40}` : '',
      ['S', 'M', 'L', 'XL'][i % 4],
      `1360000${String(i).padStart(4, '0')}`,
    ])
  }
  return rows
}
