// Names of every page function, page callback and process message between the
// browser process and the pages.
#pragma once

namespace zrv::msg {

// Prefixes: the owner of a name family.
inline constexpr const char* kBookmarkPrefix = "zrvbm_";
inline constexpr const char* kPlayerPrefix = "zrvpc_";
inline constexpr const char* kStylePrefix = "zrvsl_";
inline constexpr const char* kMp3Prefix = "mp3_";

// Page functions of the fast-dial page (page to native, same name).
inline constexpr const char* kBmShowAll = "zrvbm_showAll";
inline constexpr const char* kBmGetBackground = "zrvbm_getBackground";
inline constexpr const char* kBmAdd = "zrvbm_add";
inline constexpr const char* kBmDelete = "zrvbm_delete";
inline constexpr const char* kBmMove = "zrvbm_move";
inline constexpr const char* kBmModify = "zrvbm_modify";
inline constexpr const char* kBmOpenUrl = "zrvbm_openUrl";
// Its page callbacks (native to page, same name).
inline constexpr const char* kBmOnJSONData = "zrvbm_onJSONData";
inline constexpr const char* kBmSetBackground = "zrvbm_setBackground";
inline constexpr const char* kBmOnAdd = "zrvbm_onAdd";
inline constexpr const char* kBmOnDelete = "zrvbm_onDelete";
inline constexpr const char* kBmOnFaviconUrl = "zrvbm_onFaviconUrl";

// Player control and style (page to native).
inline constexpr const char* kPcNewTrack = "zrvpc_NewTrack";
inline constexpr const char* kPcDownloadTrack = "zrvpc_DownloadTrack";
inline constexpr const char* kPcDownloadVideo = "zrvpc_DownloadVideo";
inline constexpr const char* kPcAddToPlayer = "zrvpc_AddToPlayer";
inline constexpr const char* kSlSetVKBackground = "zrvsl_setVKBackground";

// MP3 information: the page function, its request and the two answers.
inline constexpr const char* kWebMp3Info = "ZRV_WebMp3Info";
inline constexpr const char* kMp3Request = "mp3_Request";
inline constexpr const char* kMp3Done = "mp3_Done";
inline constexpr const char* kMp3Error = "mp3_Error";

// Favicon watcher (page to native) and its start signal (native to page).
inline constexpr const char* kFavicon = "Favicon";
inline constexpr const char* kLoadEnd = "LoadEnd";

} // namespace zrv::msg
