// plugins/kesto/kesto_addresses.h — the game's own addresses the kesto.*
// plugins read, write, hook and call, in one table. Every address is a
// KSEG0 guest address of the retail program; the guard words beside the
// hooked functions keep a hook from firing on any other code, so without
// the game disc every plugin stays inert.
#pragma once

#include <cstdint>

namespace qv::plugins::kesto::addr {

// ---- Shared game state ------------------------------------------------------
constexpr uint32_t kOrderingTable = 0x800779A4;   // address of the current ordering table
constexpr uint32_t kFrameParity = 0x80077560;     // frame counter; bit 0 selects the buffer half
constexpr uint32_t kGameFrameCounter = 0x8007755C;
constexpr uint32_t kScreenWidth = 0x80081258;     // halfword
constexpr uint32_t kScreenHeight = 0x8008125A;    // halfword
constexpr uint32_t kLayerLists = 0x8007C8C0;      // 160 primitive-list pointers, 8 bytes apart
constexpr uint32_t kPlayerObject = 0x800777E0;    // address of the player object
constexpr uint32_t kHeldNode = 0x80077864;        // the node the rig holds
constexpr uint32_t kScriptReadPosition = 0x8007782C;
constexpr uint32_t kLanguageWord = 0x8007B3B4;    // 0 it, 1 es, 2 en, 3 de, 4 fr
constexpr uint32_t kCurrentLevel = 0x8007B384;
constexpr uint32_t kRequestedLevel = 0x8007B354;
constexpr uint32_t kPadRecordPort1 = 0x8007C788;
constexpr uint32_t kPadRecordPort2 = 0x8007C798;
constexpr uint32_t kPadReceivePort1 = 0x8007C231; // raw receive buffer: pad id, then two button bytes
constexpr uint32_t kPadReceivePort2 = 0x8007C255;

// ---- Block delta: the archive loader --------------------------------------
constexpr uint32_t kLoaderFlags = 0x80077894;     // bit 0x08, bit 0x10
constexpr uint32_t kReadStart = 0x800778F4;       // archive byte offset where the read starts
constexpr uint32_t kReadEnd = 0x80077B78;         // archive byte offset where it ends
constexpr uint32_t kReadByteCount = 0x800777DC;
constexpr uint32_t kReadDestination = 0x80077B80;
constexpr uint32_t kReadFileName = 0x8007C278;    // NUL-terminated
constexpr uint32_t kArchiveRead = 0x8001C938;
constexpr uint32_t kArchivePoll = 0x8001D1B4;

// ---- Input -----------------------------------------------------------------
constexpr uint32_t kPadStore = 0x8001DCE8;
constexpr uint32_t kMovieStart = 0x8005706C;
constexpr uint32_t kMovieFrame = 0x80056E80;
constexpr uint32_t kMovieEnd = 0x80057024;
constexpr uint32_t kMovieCallers = 0x80010408;    // return addresses 0x80010408 + k, k = 0..16
constexpr uint32_t kMovieContextGpOffset = 0x63C; // the movie context pointer at gp + 0x63C

// ---- Presentation and debug ------------------------------------------------
constexpr uint32_t kLevelLoader = 0x8001576C;
constexpr uint32_t kPauseHandler = 0x800120A4;
constexpr uint32_t kDebugOverlayRoutine = 0x80012A38;

// ---- Gameplay ----------------------------------------------------------------
constexpr uint32_t kLives = 0x8007B35C;            // halfword
constexpr uint32_t kHealth = 0x80084466;           // halfword
constexpr uint32_t kMissiles = 0x8007B444;         // halfword
constexpr uint32_t kJumpVelocity = 0x80084492;     // halfword
constexpr uint32_t kRigEnergy = 0x8007B630;
constexpr uint32_t kRigEnergyMax = 0x8007B634;
constexpr uint32_t kDrenchHealth = 0x80084786;     // halfword
constexpr uint32_t kDrenchJumpVelocity = 0x800847B2;
constexpr uint32_t kBossBarValue = 0x800777D4;
constexpr uint32_t kCarryHeight = 0x80077AF8;
constexpr uint32_t kEnemySpawn = 0x80016BDC;
constexpr uint32_t kEnemySpawnCaller = 0x80028DDC;
constexpr uint32_t kScriptSetHp = 0x80034400;
constexpr uint32_t kScriptBossBar = 0x8003BA74;
constexpr uint32_t kScriptGrabbedEnemy = 0x80036FBC;
constexpr uint32_t kRigCarry = 0x8002B8CC;
constexpr uint32_t kRigFrame = 0x80020BA4;
constexpr uint32_t kRigRangeEmit = 0x8004C4DC;
constexpr uint32_t kRigRangeCaller = 0x8002B150;
constexpr uint32_t kVsync = 0x800576C4;
constexpr uint32_t kVsyncMainLoopCaller = 0x800108F8;
constexpr uint32_t kVsyncOtherCaller = 0x80010894;
constexpr uint32_t kLoopExit = 0x8001DA00;
constexpr uint32_t kCardSoftwareWait = 0x80055410;
constexpr uint32_t kCardHardwareWait = 0x800554C8;
constexpr uint32_t kBiosCardWait = 0x8005FB58;

// ---- Beam colour -------------------------------------------------------------
constexpr uint32_t kBeamDraw = 0x8004C8F0;
constexpr uint32_t kBeamFadeSite = 0x8004CA78;
constexpr uint32_t kBeamSegmentSite = 0x8004CE00;
constexpr uint32_t kBeamSparkSite = 0x8004D04C;
constexpr uint32_t kBeamStartSite = 0x8004D56C;
constexpr uint32_t kBeamPrimitiveList = 0x8007C9B0; // entry 30 of the layer list table
constexpr uint32_t kBeamSparkCaller = 0x8002AE28;

// ---- Japanese text and language ------------------------------------------------
constexpr uint32_t kTextResourceLoaded = 0x8007757C; // 123 once the main text resource is loaded
constexpr uint32_t kTextColours = 0x8006E448;        // four colour words per colour index
constexpr uint32_t kResourceLoad = 0x8001FD54;
constexpr uint32_t kTextReset = 0x80025DF4;
constexpr uint32_t kTextFlush = 0x80025CE8;
constexpr uint32_t kTextQueue = 0x80025E3C;
constexpr uint32_t kTextWidth = 0x800258EC;

// ---- Collision boxes ----------------------------------------------------------
constexpr uint32_t kCollisionFrame = 0x80015DC8;   // the game's per-frame function
constexpr uint32_t kCameraRecord = 0x80077BA4;     // R as 9 halfwords from +0, T as 3 words from +20
constexpr uint32_t kWarpTable = 0x8007768C;        // word count, word address of the 48-byte entries
constexpr uint32_t kObjectLists = 0x80081218;      // first nodes of the 13 object lists

// ---- Missile catch ------------------------------------------------------------
constexpr uint32_t kTargetListA = 0x80081220;      // first nodes of the two homing target lists
constexpr uint32_t kTargetListB = 0x80081224;
constexpr uint32_t kPlayerProjectilesFirst = 0x80081234;
constexpr uint32_t kPlayerProjectilesLast = 0x80081294;
constexpr uint32_t kEnemyProjectilesFirst = 0x80081238;
constexpr uint32_t kEnemyProjectilesLast = 0x80081298;
constexpr uint32_t kAngleTable = 0x8006FE08;       // 4096 words: signed 1.12 components in each half
constexpr uint32_t kCollisionPass = 0x800291EC;
constexpr uint32_t kFireEvent = 0x80029EF4;        // also the event routine the plugin calls
constexpr uint32_t kScriptThreads = 0x8004B070;
constexpr uint32_t kGrabTest = 0x80029BC0;
constexpr uint32_t kRigRelease = 0x8002C65C;
constexpr uint32_t kGuidedMove = 0x8002D360;

// ---- Widescreen -----------------------------------------------------------------
constexpr uint32_t kClipWord = 0x80081264;         // low halfword: the clip rectangle's right edge
constexpr uint32_t kTileCountInstruction = 0x800149EC;  // stock 0x24730001
constexpr uint32_t kPanelsHook = 0x80025CE8;       // entry of the game's text flush
constexpr uint32_t kTiledLayer = 0x80013774;
constexpr uint32_t kLayerFitCallerA = 0x800154BC;  // callers that draw full-screen static layers
constexpr uint32_t kLayerFitCallerB = 0x80015698;
constexpr uint32_t kIrisDraw = 0x8001F2D0;
constexpr uint32_t kIrisActive = 0x8007CA18;
constexpr uint32_t kIrisRectFront = 0x8007B1F2;    // rectangle anchor and mask buffer, one pair per buffer half
constexpr uint32_t kIrisMaskFront = 0x8007B210;
constexpr uint32_t kIrisRectBack = 0x8007B1CA;
constexpr uint32_t kIrisMaskBack = 0x8007B270;
constexpr uint32_t kPulseDraw = 0x80011B2C;
constexpr uint32_t kPulseBandsFront = 0x80077D50;
constexpr uint32_t kPulseBandsBack = 0x80077C10;
constexpr uint32_t kPulseDepth = 0x80077A74;       // -1: the chain head

}  // namespace qv::plugins::kesto::addr
