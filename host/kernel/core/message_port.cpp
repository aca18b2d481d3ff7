/*
 * Keeps the two-way links between out-ports and the queues they feed: each port lists its queues
 * and each queue lists its ports, and Connect, Disconnect and DisconnectAll edit both lists
 * together. PostMessage hands a message to every connected queue's Enqueue in connection order.
 * WirePortsByKind links new ports to existing queues and existing ports to new queues, each pair
 * only when their kinds are equal.
 */
#include "host/kernel/core/message_port.h"

#include "host/kernel/core/message.h"

#include <algorithm>
#include <utility>

TMessagePort::TMessagePort(std::string kind) : FKind(std::move(kind)) {}

TMessagePort::~TMessagePort() { DisconnectAll(); }

void TMessagePort::PostMessage(const TKFMessage* msg) {
  if (msg == nullptr) return;
  // By index: the list cannot change here (no handler runs), but this stays sound even if a
  // wake-up callback misbehaves and edits connections.
  for (std::size_t i = 0; i < FQueues.size(); ++i) FQueues[i]->Enqueue(msg);
}

bool TMessagePort::Connect(TMessageQueue* queue) {
  if (queue == nullptr || IsConnected(queue)) return false;
  // Reserving first means that once the queue has recorded this port, the push_back that follows
  // cannot reallocate or throw, so the two lists stay in step.
  FQueues.reserve(FQueues.size() + 1);
  queue->FPorts.push_back(this);
  FQueues.push_back(queue);
  return true;
}

bool TMessagePort::Disconnect(TMessageQueue* queue) noexcept {
  const auto it = std::find(FQueues.begin(), FQueues.end(), queue);
  if (it == FQueues.end()) return false;
  FQueues.erase(it);
  auto& ports = queue->FPorts;
  ports.erase(std::remove(ports.begin(), ports.end(), this), ports.end());
  return true;
}

void TMessagePort::DisconnectAll() noexcept {
  for (TMessageQueue* queue : FQueues) {
    auto& ports = queue->FPorts;
    ports.erase(std::remove(ports.begin(), ports.end(), this), ports.end());
  }
  FQueues.clear();
}

bool TMessagePort::IsConnected(const TMessageQueue* queue) const noexcept {
  return std::find(FQueues.begin(), FQueues.end(), queue) != FQueues.end();
}

namespace {

// Null entries are skipped, and only links actually made are counted, since Connect refuses a pair
// that is already connected.
std::size_t WireAll(std::span<TMessagePort* const> outs, std::span<TMessageQueue* const> ins) {
  std::size_t made = 0;
  for (TMessagePort* port : outs) {
    if (port == nullptr) continue;
    for (TMessageQueue* queue : ins)
      if (queue != nullptr && queue->Kind() == port->Kind() && port->Connect(queue)) ++made;
  }
  return made;
}

}  // namespace

std::size_t WirePortsByKind(std::span<TMessagePort* const> newOut, std::span<TMessageQueue* const> newIn,
                            std::span<TMessagePort* const> existingOut, std::span<TMessageQueue* const> existingIn) {
  return WireAll(newOut, existingIn) + WireAll(existingOut, newIn);
}
