// Copyright 2026 The korvane authors.
//
// Licensed under the Apache License, Version 2.0 (the "License");
// you may not use this file except in compliance with the License.
// You may obtain a copy of the License at
//
//     http://www.apache.org/licenses/LICENSE-2.0
//
// Unless required by applicable law or agreed to in writing, software
// distributed under the License is distributed on an "AS IS" BASIS,
// WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
// See the License for the specific language governing permissions and
// limitations under the License.

/// \file
/// In-memory support for the korvane/msg/Pose6D message: the record, a growable
/// sequence of records, and the twelve functions that set them up, tear them down,
/// compare and copy them.
///
/// Ownership in short: storage you own is bracketed by init and fini; objects from
/// create are yours until destroy. A sequence owns its element block and every record
/// in it. All memory goes through the rcutils default allocator, which each call
/// fetches afresh. Failure is reported only as false or NULL, and then nothing you can
/// see has changed and nothing stays allocated.
///
/// Threads: the library keeps no state, so calls on different objects may run at once
/// on any threads, and so may calls that only read one object (are_equal, and the input
/// of copy). A call that writes an object (init, fini, destroy, the output of copy)
/// must not overlap any other call on that object.
///
/// Each function's table says what it does in a real-time loop, as rcutils states it,
/// with the system calls it makes and its time: how the library's own work grows in an
/// optimised build, to which "plus the allocator's" adds the allocator's time. The
/// library makes no system call of its own and uses no atomics and no locks; what the
/// allocator does is the allocator's.
/// docs/realtime.md says which calls fit such a loop and which test checks each row.

#ifndef KORVANE__MSG__POSE6_D_H_
#define KORVANE__MSG__POSE6_D_H_

#include <stdbool.h>
#include <stddef.h>

#include "korvane/msg/visibility_control.h"

#ifdef __cplusplus
extern "C" {
#endif

/// One Pose6D message: twenty-two float64 values and nothing else (176 bytes).
/// The record owns no memory; a copy of it is a copy of its values.
typedef struct korvane__msg__Pose6D
{
  double position_x;          ///< Position along x, in metres.
  double position_y;          ///< Position along y, in metres.
  double position_z;          ///< Position along z, in metres.
  double orientation_x;       ///< Orientation quaternion, x component.
  double orientation_y;       ///< Orientation quaternion, y component.
  double orientation_z;       ///< Orientation quaternion, z component.
  double orientation_w;       ///< Orientation quaternion, w (scalar) component.
  double linear_velocity_x;   ///< Linear velocity along x, in metres per second.
  double linear_velocity_y;   ///< Linear velocity along y, in metres per second.
  double linear_velocity_z;   ///< Linear velocity along z, in metres per second.
  double angular_velocity_x;  ///< Angular velocity about x, in radians per second.
  double angular_velocity_y;  ///< Angular velocity about y, in radians per second.
  double angular_velocity_z;  ///< Angular velocity about z, in radians per second.
  double covariance[9];       ///< Position covariance, 3x3 row-major (x, y, z).
} korvane__msg__Pose6D;

/// A growable run of Pose6D records in one block.
/// The block holds `capacity` initialised records, of which the first `size` are in use.
/// `data` is NULL when there is no block. The block must come from the default
/// allocator (zero_allocate or reallocate), since fini hands it to its deallocate.
typedef struct korvane__msg__Pose6D__Sequence
{
  korvane__msg__Pose6D * data;  ///< First record of the block, or NULL.
  size_t size;                  ///< Records in use, counted from the start of the block.
  size_t capacity;              ///< Records in the block, every one initialised.
} korvane__msg__Pose6D__Sequence;

/// Prepare a record in your own storage for use. Writes nothing.
/// Returns false only for NULL.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No
/// Thread-Safe      | Yes, while no other call uses `msg`
/// Uses Atomics     | No
/// Lock-Free        | Yes
/// System Calls     | None
/// Time             | Constant
KORVANE_MSG_PUBLIC
bool korvane__msg__Pose6D__init(korvane__msg__Pose6D * msg);

/// End the use of a record in your own storage. The record owns nothing, so this
/// does nothing; NULL is accepted.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No
/// Thread-Safe      | Yes, while no other call uses `msg`
/// Uses Atomics     | No
/// Lock-Free        | Yes
/// System Calls     | None
/// Time             | Constant
KORVANE_MSG_PUBLIC
void korvane__msg__Pose6D__fini(korvane__msg__Pose6D * msg);

/// Allocate a record with every value +0.0. Returns NULL when memory is exhausted.
/// The record is yours; release it with korvane__msg__Pose6D__destroy only.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | Yes: one block of 176 bytes
/// Thread-Safe      | Yes
/// Uses Atomics     | No
/// Lock-Free        | Yes, if the allocator is
/// System Calls     | Only the allocator's
/// Time             | Constant, plus the allocator's
KORVANE_MSG_PUBLIC
korvane__msg__Pose6D * korvane__msg__Pose6D__create(void);

/// Release a record from korvane__msg__Pose6D__create. NULL is accepted and handed
/// to the allocator's deallocate as it is.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No: it releases the record's block
/// Thread-Safe      | Yes, while no other call uses `msg`
/// Uses Atomics     | No
/// Lock-Free        | Yes, if the allocator is
/// System Calls     | Only the allocator's
/// Time             | Constant, plus the allocator's
KORVANE_MSG_PUBLIC
void korvane__msg__Pose6D__destroy(korvane__msg__Pose6D * msg);

/// True when all twenty-two values are equal under IEEE 754: NaN equals nothing, not
/// even itself, and +0.0 equals -0.0. False when either pointer is NULL.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No
/// Thread-Safe      | Yes, while no call writes `lhs` or `rhs`
/// Uses Atomics     | No
/// Lock-Free        | Yes
/// System Calls     | None
/// Time             | Constant
KORVANE_MSG_PUBLIC
bool korvane__msg__Pose6D__are_equal(
  const korvane__msg__Pose6D * lhs, const korvane__msg__Pose6D * rhs);

/// Copy the input's values into the output, bit for bit. The same record may be both;
/// otherwise they must not overlap. Returns false, writing nothing, when either is NULL.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No
/// Thread-Safe      | Yes, while no call writes `input` and no other call uses `output`
/// Uses Atomics     | No
/// Lock-Free        | Yes
/// System Calls     | None
/// Time             | Constant
KORVANE_MSG_PUBLIC
bool korvane__msg__Pose6D__copy(const korvane__msg__Pose6D * input, korvane__msg__Pose6D * output);

/// Set up a sequence record in your own storage with `size` records, every value +0.0
/// (no block at all for 0). Any earlier contents are ignored, not released.
/// Returns false for NULL or when memory is exhausted; the sequence record is then
/// left unwritten. Release with korvane__msg__Pose6D__Sequence__fini.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | Yes: one block of `size` records (none for 0)
/// Thread-Safe      | Yes, while no other call uses `array`
/// Uses Atomics     | No
/// Lock-Free        | Yes, if the allocator is
/// System Calls     | Only the allocator's
/// Time             | Constant, plus the allocator's
KORVANE_MSG_PUBLIC
bool korvane__msg__Pose6D__Sequence__init(korvane__msg__Pose6D__Sequence * array, size_t size);

/// Finalise every record of the block (the whole capacity), release the block and
/// leave the sequence empty. Does nothing for NULL or when `data` is NULL.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No: it releases the block
/// Thread-Safe      | Yes, while no other call uses `array`
/// Uses Atomics     | No
/// Lock-Free        | Yes, if the allocator is
/// System Calls     | Only the allocator's
/// Time             | Constant, plus the allocator's
KORVANE_MSG_PUBLIC
void korvane__msg__Pose6D__Sequence__fini(korvane__msg__Pose6D__Sequence * array);

/// Allocate a sequence record and set it up as korvane__msg__Pose6D__Sequence__init
/// does. Returns NULL when memory is exhausted, with nothing left allocated.
/// Release with korvane__msg__Pose6D__Sequence__destroy only.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | Yes: the sequence record's block, and one of `size` records (none for 0)
/// Thread-Safe      | Yes
/// Uses Atomics     | No
/// Lock-Free        | Yes, if the allocator is
/// System Calls     | Only the allocator's
/// Time             | Constant, plus the allocator's
KORVANE_MSG_PUBLIC
korvane__msg__Pose6D__Sequence * korvane__msg__Pose6D__Sequence__create(size_t size);

/// Finalise and release a sequence from korvane__msg__Pose6D__Sequence__create.
/// NULL is accepted and handed to the allocator's deallocate as it is.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No: it releases both blocks
/// Thread-Safe      | Yes, while no other call uses `array`
/// Uses Atomics     | No
/// Lock-Free        | Yes, if the allocator is
/// System Calls     | Only the allocator's
/// Time             | Constant, plus the allocator's
KORVANE_MSG_PUBLIC
void korvane__msg__Pose6D__Sequence__destroy(korvane__msg__Pose6D__Sequence * array);

/// True when both hold the same number of records in use and those are pairwise equal
/// (as korvane__msg__Pose6D__are_equal). Capacity is not compared. False for NULL, and
/// for a sequence whose `data` is NULL while it counts records: such a sequence equals
/// none, itself included.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | No
/// Thread-Safe      | Yes, while no call writes `lhs` or `rhs`
/// Uses Atomics     | No
/// Lock-Free        | Yes
/// System Calls     | None
/// Time             | Linear in the records in use
KORVANE_MSG_PUBLIC
bool korvane__msg__Pose6D__Sequence__are_equal(
  const korvane__msg__Pose6D__Sequence * lhs, const korvane__msg__Pose6D__Sequence * rhs);

/// Deep-copy the input's records in use into the output, which must be set up already.
/// A block with room is reused without touching the allocator; otherwise it is grown
/// with one reallocate to exactly the input's size. Records past the new size keep
/// their values. Input and output may be the same sequence: it is left as it is, and
/// nothing is written. They may also share one block (the same `data`) where the
/// output has room for the input's records: nothing is moved, and the output's size
/// becomes the input's. A shared block the output would have to grow is refused, since
/// growth would release the block the input is read from. Blocks that partly overlap
/// are not allowed. Returns false for NULL, for a shared block without room, for a
/// sequence whose `data` is NULL while it counts records (`size` of the input,
/// `capacity` of the output), or when memory is exhausted; both sequences are then
/// unchanged.
///
/// <hr>
/// Attribute        | Adherence
/// ---------------- | ---------
/// Allocates Memory | Only when the output must grow: one reallocate
/// Thread-Safe      | Yes, while no call writes `input` and no other call uses `output`
/// Uses Atomics     | No
/// Lock-Free        | Yes; on growth, if the allocator is
/// System Calls     | None into room; on growth, only the allocator's
/// Time             | Linear in the records in use; on growth, plus the allocator's
KORVANE_MSG_PUBLIC
bool korvane__msg__Pose6D__Sequence__copy(
  const korvane__msg__Pose6D__Sequence * input, korvane__msg__Pose6D__Sequence * output);

#ifdef __cplusplus
}
#endif

#endif  // KORVANE__MSG__POSE6_D_H_
