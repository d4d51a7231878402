[Components]
Name: a; Description: "x""y"
[Files]
Source: s; Components: a
