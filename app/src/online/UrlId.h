#pragma once

// The content-server addresses the online workers ask for.
enum class UrlId {
    Base = 0,
    AdInfo = 1,
    AppInfo = 2,
    FirmwareInfo = 3,
};
