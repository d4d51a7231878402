; Installer of the demo product
[Setup]
AppName={cm:AppName}

[CustomMessages]
eng.AppName=Demo
sk.AppName=Ukazka

[Components]
Name: core; Description: "{cm:AppName} core"; Types: full; Flags: fixed
Name: core\plugins; Description: Plugins; Types: full custom; MinVersion: 0,6.1
Name: lang; Description: Languages; Languages: eng sk; Check: IsWin64
Name: extra; Description: Extra; Types: compact

[Files]
Source: "bin\app.exe"; DestDir: "{app}\bin"; Components: core; Flags: ignoreversion restartreplace
Source: "bin\*.dll"; DestDir: "{app}"; Components: core\plugins; Flags: onlyifdoesntexist
Source: "doc\readme.txt"; DestDir: "{app}"; DestName: "readme.txt"; Components: extra core; Languages: eng
Source: "tmp\x.dat"; DestDir: "{tmp}"; Components: core; Flags: dontcopy
Source: "a;b.txt"; Components: core; Check: not IsWin64; OnlyBelowVersion: 0,10.0

[Run]
Filename: "{app}\bin\app.exe"
