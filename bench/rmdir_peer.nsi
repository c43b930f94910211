; The peer of the Wine benchmark: NSIS's own recursive removal of the folder given as the one
; parameter, silently, as a 64-bit program (Wine here has no 32-bit side).
Unicode true
Target amd64-unicode
Name "rmdir peer"
OutFile "rmdir_peer.exe"
SilentInstall silent
RequestExecutionLevel user
!include "FileFunc.nsh"

Section
  ${GetParameters} $0
  RMDir /r "$0"
SectionEnd
