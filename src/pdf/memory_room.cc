#include "pdf/memory_room.h"

#include <sys/mman.h>

namespace guideprint::pdf {

bool room_for(std::size_t size) {
  void* const reserved = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return false;
  ::munmap(reserved, size);
  return true;
}

}  // namespace guideprint::pdf
