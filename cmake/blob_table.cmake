# Every file the program carries inside itself, one row each:
#   <enum name> <id> <kind> <file under the source root, or under the build
#                             folder when it starts with generated/>
# The id is the Windows resource id (scripts, which are no resources, get
# ids from 1000 on). Kinds:
#   icon    an icon group: an ICON resource on Windows, linked bytes on Linux
#   data    game data: an RCDATA resource on Windows, linked bytes on Linux
#   script  a page script: linked bytes on both
# cmake/embed.cmake makes the enum (blob_ids.h), the linked bytes and, on
# Windows, the resource script from it.
set(QUILLORA_BLOB_TABLE
  kIconGroupMain   108  icon   assets/quillora.ico
  kIconGroupWindow 110  icon   assets/quillora.ico
  kGameDocument    130  data   assets/game.html
  kSplashLogo      132  data   assets/logo.png
  kSplashWarning   135  data   assets/warning.png
  kFirstTrack      140  data   assets/m1.ogg
  kSecondTrack     141  data   assets/m2.ogg
  kThirdTrack      142  data   assets/m3.ogg
  kFourthTrack     143  data   assets/m4.ogg
  kFifthTrack      144  data   assets/m5.ogg
  kHookScript      1000 script generated/hook.js
  kBridgeScript    1001 script browser/devtools/protocol/bridge.js
  kPutBackScript   1002 script browser/devtools/protocol/storage_put_back.js)
