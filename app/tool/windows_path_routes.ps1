$ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$targets = @(__ROUTE_TARGETS__)
$tunnelPattern = 'WireGuard|Wintun|Amnezia|Lumvale|zu_wg'
$records = New-Object System.Collections.Generic.List[object]
foreach ($target in $targets) {
  try {
    $found = @(Find-NetRoute -RemoteIPAddress $target.ip)
    $route = $found | Where-Object { $null -ne $_.DestinationPrefix } | Select-Object -First 1
    $source = $found | Where-Object { $null -ne $_.IPAddress } | Select-Object -First 1
    if ($null -eq $route) { throw 'no route' }
    $interface = Get-NetIPInterface -InterfaceIndex $route.InterfaceIndex -AddressFamily $route.AddressFamily |
      Select-Object -First 1
    $prefix = [string]$route.DestinationPrefix
    $sourceAddress = ''
    if ($null -ne $source) { $sourceAddress = [string]$source.IPAddress }
    $alias = [string]$route.InterfaceAlias
    $records.Add([ordered]@{
      role = $target.role
      status = 'selected'
      destination = $target.ip
      source = $sourceAddress
      nextHop = [string]$route.NextHop
      prefix = $prefix
      prefixLength = [int]($prefix.Split('/')[-1])
      ifIndex = [int]$route.InterfaceIndex
      routeMetric = [int]$route.RouteMetric
      interfaceMetric = [int]$interface.InterfaceMetric
      alias = $alias
      tunnelLike = [bool]($alias -match $tunnelPattern)
    })
  } catch {
    $records.Add([ordered]@{ role = $target.role; status = 'unavailable' })
  }
}
foreach ($entry in @(Get-DnsClientServerAddress)) {
  $servers = @($entry.ServerAddresses)
  if ($servers.Count -eq 0) { continue }
  foreach ($server in $servers) {
    $records.Add([ordered]@{ role = 'dnsServer'; ifIndex = [int]$entry.InterfaceIndex; dns = [string]$server })
  }
}
ConvertTo-Json -InputObject @($records) -Depth 3 -Compress
