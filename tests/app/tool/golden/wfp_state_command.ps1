$ErrorActionPreference = 'Continue'
$terms = @('203.0.113.10', '2001:db8::1')
$filterNames = @(
  'Permit unrestricted outbound traffic for WireGuard service (IPv4)',
  'Block DNS outbound (IPv4)',
  'Allow DNS outbound (IPv4)',
  'Permit outbound on loopback (IPv4)',
  'Permit outbound IPv4 traffic on TUN',
  'Permit outbound DHCP request (IPv4)',
  'Allow firewall bypass outbound (IPv4)',
  'Block all outbound (IPv4)',
  'Permit unrestricted inbound traffic for WireGuard service (IPv4)',
  'Block all inbound (IPv4)'
)
function Get-FirstBetween([string]$text, [string]$open, [string]$close, [string]$prefix) {
  $from = 0
  while ($true) {
    $begin = $text.IndexOf($open, $from, [StringComparison]::Ordinal)
    if ($begin -lt 0) { return '' }
    $end = $text.IndexOf($close, $begin + $open.Length, [StringComparison]::Ordinal)
    if ($end -lt 0) { return '' }
    $value = $text.Substring($begin + $open.Length, $end - $begin - $open.Length).Trim()
    if ($value.StartsWith($prefix, [StringComparison]::Ordinal)) { return $value }
    $from = $end + $close.Length
  }
}
$workDir = Join-Path $env:TEMP 'tolvar_wfp'
New-Item -ItemType Directory -Force -Path $workDir | Out-Null
Remove-Item -Path (Join-Path $workDir '*.xml') -Force -ErrorAction SilentlyContinue
Push-Location -LiteralPath $workDir
try {
  netsh wfp show state 2>&1 | ForEach-Object { Write-Output ([string]$_) }
  $export = Get-ChildItem -LiteralPath $workDir -Filter '*.xml' -File -ErrorAction SilentlyContinue |
    Sort-Object LastWriteTime -Descending | Select-Object -First 1
  if ($null -eq $export) {
    Write-Output 'NO_WFP_STATE_FILE'
    exit 0
  }
  Write-Output ('WFP_STATE_FILE=' + $export.FullName)
  Write-Output 'WIREGUARD_FIREWALL_FILTERS:'
  $lines = @(Get-Content -LiteralPath $export.FullName)
  for ($index = 0; $index -lt $lines.Count; $index++) {
    $line = [string]$lines[$index]
    $known = $false
    foreach ($filterName in $filterNames) {
      if ($line.Contains($filterName)) { $known = $true; break }
    }
    if (-not $known) { continue }
    $last = [Math]::Min($index + 120, $lines.Count - 1)
    $block = $lines[$index..$last] -join "`n"
    $name = Get-FirstBetween $block '<name>' '</name>' ''
    $layer = Get-FirstBetween $block '<layerKey>' '</layerKey>' ''
    $action = Get-FirstBetween $block '<type>' '</type>' 'FWP_ACTION_'
    $filterId = Get-FirstBetween $block '<filterId>' '</filterId>' ''
    Write-Output ('  line=' + ($index + 1) + '; name=' + $name + '; layer=' + $layer + '; action=' + $action + '; filterId=' + $filterId)
  }
  foreach ($line in $lines) {
    if (([string]$line).Contains('Block all outbound (IPv4)')) {
      Write-Output 'WIREGUARD_OUTBOUND_BLOCK_DETECTED=true'
      break
    }
  }
  if ($terms.Count -gt 0) {
    Write-Output 'BYPASS_IP_WFP_MATCHES:'
    $matched = 0
    for ($index = 0; $index -lt $lines.Count -and $matched -lt 40; $index++) {
      $line = [string]$lines[$index]
      foreach ($term in $terms) {
        if ($line.Contains($term)) {
          Write-Output ('  ' + ($index + 1) + ': ' + $line.Trim())
          $matched++
          break
        }
      }
    }
    if ($matched -eq 0) { Write-Output '  none' }
  }
} finally {
  Pop-Location
}
