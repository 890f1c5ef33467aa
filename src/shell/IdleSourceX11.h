#pragma once

#include "IdleSource.h"

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace hourglen {

/// The X server's idle counter (MIT-SCREEN-SAVER): the whole machine's time since input.
class IdleSourceX11 final : public IdleSource {
public:
    /// Connects to `display`; the empty name means the session's display.
    explicit IdleSourceX11(const std::string& display = {});
    ~IdleSourceX11() override;
    IdleSourceX11(const IdleSourceX11&) = delete;
    IdleSourceX11& operator=(const IdleSourceX11&) = delete;

    /// Whether the server can be asked: connected, with the extension present.
    bool isUsable() const;
    std::optional<double> idleSeconds() override;

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    bool m_usable = false;
};

} // namespace hourglen
