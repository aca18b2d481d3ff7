// Out-ports, the default wiring of ports by kind, and the port kinds several packages share.
//
// A port delivers every posted message to each queue connected to it; each queue takes its
// own reference. Connections are many-to-many: a port may feed several queues and a queue may
// be fed by several ports. Destroying either side removes the connections; messages already
// queued stay queued.
//
// Ports and queues carry a kind, a short name such as a message family ("mcpic", "can"). The
// default wiring connects ports and queues of equal kind (exact, case-sensitive comparison;
// the empty kind matches only the empty kind).
//
// Threading: user-interface thread only.
#pragma once

#include "host/kernel/core/cvkernelcore_export.h"
#include "host/kernel/core/message_queue.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

class TKFMessage;

// ---- Port kinds shared between packages -------------------------------------------------------
//
// Frames seen on a bus: a CAN controller's out-port, log replay and Linux CAN channels post
// them; message views, MCU windows and recorders receive them.
inline constexpr const char* kCanFramesKind = "can.frames";
// Frames to send: MCU windows and transmit lists post them; a CAN controller's in-port receives
// them and puts them on its bus.
inline constexpr const char* kCanTransmitKind = "can.transmit";

class CVKERNELCORE_EXPORT TMessagePort {
public:
  explicit TMessagePort(std::string kind = {});
  // Disconnects from every queue.
  ~TMessagePort();

  TMessagePort(const TMessagePort&) = delete;
  TMessagePort& operator=(const TMessagePort&) = delete;

  // Queues `msg` in every connected queue, in connection order, each with its own reference.
  // No handler runs here: the messages wait for the next idle pass. The caller keeps its own
  // reference and normally releases it right after posting. A null message is ignored.
  // Throws std::bad_alloc only when a queue cannot grow; the queues served before keep their
  // references.
  void PostMessage(const TKFMessage* msg);

  // Connects `queue`. False (and nothing changes) when it is null or already connected.
  bool Connect(TMessageQueue* queue);
  // Disconnects `queue`. False when it was not connected.
  bool Disconnect(TMessageQueue* queue) noexcept;
  // Disconnects every queue.
  void DisconnectAll() noexcept;
  bool IsConnected(const TMessageQueue* queue) const noexcept;

  // The connected queues, in connection order.
  const std::vector<TMessageQueue*>& Connections() const noexcept { return FQueues; }

  const std::string& Kind() const noexcept { return FKind; }
  void SetKind(std::string kind) { FKind = std::move(kind); }

private:
  friend class TMessageQueue;
  std::string FKind;
  std::vector<TMessageQueue*> FQueues;
};

// The default wiring when windows join a project: each port of `newOut` is connected to every
// queue of `existingIn` of the same kind, and each port of `existingOut` to every queue of
// `newIn` of the same kind. A new window's own ports are wired to each other only when the
// caller also lists them among the existing ones. Connections that already exist are kept.
// Answers the number of connections made. Null entries are skipped.
CVKERNELCORE_EXPORT std::size_t WirePortsByKind(std::span<TMessagePort* const> newOut,
                                                std::span<TMessageQueue* const> newIn,
                                                std::span<TMessagePort* const> existingOut,
                                                std::span<TMessageQueue* const> existingIn);
