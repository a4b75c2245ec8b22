#pragma once
// A disk whose writes stop with "no space left on device" once `room` bytes of a
// file are written, as a full disk does: the failure comes after the temporary
// file exists and holds part of the content, so the clean-up is really tested.
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "common/file_io.h"

class FullDisk : public Disk {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}

 protected:
  int WriteContent(int fd, const std::uint8_t* data, std::size_t size) override {
    if (size <= room_) return Disk::WriteContent(fd, data, size);
    if (int code = Disk::WriteContent(fd, data, room_)) return code;
    return ENOSPC;
  }

 private:
  std::size_t room_;
};
