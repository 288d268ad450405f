# The portable Quillora.exe on a real Windows 10/11 machine with Edge, as a
# player meets it: started with --log from a fresh folder, the game waited
# for, keys sent (browser shortcuts that must do nothing, then the title
# menu's music switch), no second browser window, the close command; then
# the exit code, leftover browser processes, the data folder and the saved
# progress. One verdict a line, then the session log.
#   powershell -ExecutionPolicy Bypass -File scripts\windows-check.ps1 [-Exe <Quillora.exe>]
# Exit code: the number of failed checks. Edge's own windows the tester has
# open are left alone: only the browser processes started by the game count.
# The tester's own saved progress is put aside for the check and back after.
param([string]$Exe = "$PSScriptRoot\..\Quillora.exe", [int]$TimeoutSec = 90)
$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.Windows.Forms
Add-Type @'
using System; using System.Collections.Generic; using System.Runtime.InteropServices; using System.Text;
public static class TopWindows {
  delegate bool EnumProc(IntPtr w, IntPtr p);
  [DllImport("user32.dll")] static extern bool EnumWindows(EnumProc f, IntPtr p);
  [DllImport("user32.dll")] static extern uint GetWindowThreadProcessId(IntPtr w, out uint pid);
  [DllImport("user32.dll")] static extern bool IsWindowVisible(IntPtr w);
  [DllImport("user32.dll")] static extern IntPtr GetWindow(IntPtr w, uint cmd);
  [DllImport("user32.dll")] static extern int GetClassName(IntPtr w, StringBuilder s, int n);
  [DllImport("user32.dll")] static extern int GetWindowLong(IntPtr w, int index);
  // Visible, unowned top-level browser windows that are no tool window or popup: a browser window of its own.
  public static List<string> BrowserWindows(uint[] pids) {
    var found = new List<string>();
    EnumWindows((w, p) => {
      uint pid; GetWindowThreadProcessId(w, out pid);
      if (Array.IndexOf(pids, pid) < 0 || !IsWindowVisible(w) || GetWindow(w, 4) != IntPtr.Zero) return true;
      var name = new StringBuilder(64); GetClassName(w, name, 64);
      int style = GetWindowLong(w, -16), extended = GetWindowLong(w, -20);
      if (name.ToString() == "Chrome_WidgetWin_1" && (style & unchecked((int)0x80000000)) == 0 && (extended & 0x80) == 0)
        found.Add(string.Format("0x{0:X} (process {1})", w.ToInt64(), pid));
      return true;
    }, IntPtr.Zero);
    return found;
  }
}
'@

$failures = 0
function Verdict([string]$Name, [bool]$Passed, [string]$Detail = '') {
  $word = if ($Passed) { 'PASS' } else { 'FAIL'; $script:failures++ }
  Write-Output ("{0}  {1}{2}" -f $word, $Name, $(if ($Detail) { " ($Detail)" } else { '' }))
}
# Every process below the game (its browser and the browser's helpers).
function Descendants([int]$Root) {
  $all = Get-CimInstance Win32_Process | Select-Object ProcessId, ParentProcessId
  $ids = @($Root); $grew = $true
  while ($grew) {
    $more = @($all | Where-Object { $ids -contains $_.ParentProcessId -and $ids -notcontains $_.ProcessId } | ForEach-Object { $_.ProcessId })
    $grew = $more.Count -gt 0; $ids += $more
  }
  return @($ids | Where-Object { $_ -ne $Root })
}
function WaitFor([scriptblock]$Condition, [int]$Seconds) {
  $until = (Get-Date).AddSeconds($Seconds)
  while ((Get-Date) -lt $until) { if (& $Condition) { return $true }; Start-Sleep -Milliseconds 200 }
  return [bool](& $Condition)
}
function LogText { if ($script:log -and (Test-Path $script:log)) { Get-Content -Raw -Encoding UTF8 $script:log } else { '' } }
function Count([string]$Pattern) { ([regex]::Matches((LogText), $Pattern)).Count }

$Exe = (Resolve-Path $Exe).Path
$edge = @('HKLM', 'HKCU') | ForEach-Object { (Get-ItemProperty "${_}:\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe" -ErrorAction SilentlyContinue).'(default)' } | Where-Object { $_ } | Select-Object -First 1
Verdict 'Edge is installed' ([bool]$edge) $edge
$folder = Join-Path ([IO.Path]::GetTempPath()) ("quillora-check-" + [guid]::NewGuid().ToString('N').Substring(0, 8))
New-Item -ItemType Directory $folder | Out-Null
Copy-Item $Exe $folder
$dataFolder = Join-Path ([IO.Path]::GetTempPath()) 'gameData'
$store = Join-Path $env:LOCALAPPDATA 'Quillora\localStorage'
$aside = "$store.before-check"
if ((Test-Path $store) -and -not (Test-Path $aside)) { Move-Item $store $aside }
$started = Get-Date

$game = Start-Process -FilePath (Join-Path $folder 'Quillora.exe') -ArgumentList '--log' -WorkingDirectory $folder -PassThru
$script:log = $null
$loaded = WaitFor { $script:log = Get-ChildItem "$folder\logs\session_*.log" -ErrorAction SilentlyContinue | Select-Object -First 1 -ExpandProperty FullName; (Count '\[PAGE\] navigation completed') -ge 1 } $TimeoutSec
Verdict 'the game page loaded after the splash' $loaded
$browser = @(Descendants $game.Id)
Verdict 'the browser runs below the game' ($browser.Count -gt 0) ("{0} processes" -f $browser.Count)
Start-Sleep -Seconds 2

# Keys as a player presses them, without a click first: the game's window
# is the foreground window, the page must have the keyboard.
$shell = New-Object -ComObject WScript.Shell
[void]$shell.AppActivate($game.Id)
Start-Sleep -Milliseconds 500
$loadsBefore = Count '\[PAGE\] load event'
foreach ($keys in @('^n', '^t', '{F5}', '^w', '{F11}', '^{F4}')) { [System.Windows.Forms.SendKeys]::SendWait($keys); Start-Sleep -Milliseconds 400 }
Start-Sleep -Seconds 2
$browser = @(Descendants $game.Id) + $browser | Sort-Object -Unique
Verdict 'browser shortcuts did not end the game' (-not $game.HasExited)
Verdict 'no reload (F5) or new document' ((Count '\[PAGE\] load event') -eq $loadsBefore)
$windows = [TopWindows]::BrowserWindows([uint32[]]$browser)
Verdict 'no browser window of its own beside the game (Ctrl+N, Ctrl+T)' ($windows.Count -eq 0) ($windows -join ', ')
# The title menu: down to "Music", Enter switches it (and the game saves it).
foreach ($keys in @('{DOWN}', '{ENTER}')) { [System.Windows.Forms.SendKeys]::SendWait($keys); Start-Sleep -Milliseconds 400 }
Start-Sleep -Seconds 1

# The close command, as a player gives it.
[void]$shell.AppActivate($game.Id)
Start-Sleep -Milliseconds 300
[System.Windows.Forms.SendKeys]::SendWait('%{F4}')
$ended = $game.WaitForExit(15000)
Verdict 'the game ended after Alt+F4' $ended
if ($ended) { Verdict 'exit code 0' ($game.ExitCode -eq 0) "got $($game.ExitCode)" }
$left = @($browser | Where-Object { Get-Process -Id $_ -ErrorAction SilentlyContinue })
Verdict 'no browser process left' ($left.Count -eq 0) ($left -join ', ')
Verdict 'the data folder is removed' (-not (Test-Path $dataFolder)) $dataFolder
Verdict 'the log says the progress was saved' ((Count '\[SESSION\] progress saved to ') -eq 1)
$list = Join-Path $store 'quillora-store.list'
Verdict 'the saved progress was written by this run' ((Test-Path $list) -and (Get-Item $list).LastWriteTime -ge $started) $store
$bytes = Get-ChildItem $store -Recurse -File -ErrorAction SilentlyContinue | ForEach-Object { [IO.File]::ReadAllText($_.FullName, [Text.Encoding]::GetEncoding(28591)) }
Verdict 'the saved progress holds the music setting the keys switched' (($bytes -join '') -match 'quillora_music')
Verdict 'the log has no failure line' ((Count '\[(WEBVIEW2|PAGE|RES) ERROR\]') -eq 0)
if (Test-Path $aside) { Remove-Item -Recurse -Force $store -ErrorAction SilentlyContinue; Move-Item $aside $store }

Write-Output ''
Write-Output "--- session log ($script:log)"
Write-Output (LogText)
Write-Output ("--- {0} check(s) failed" -f $failures)
exit $failures
