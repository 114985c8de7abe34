#pragma once
// Bitmaps whose cache file could not be opened while a render object loaded them go to
// the main thread, which prepares them again. A bitmap leaves the queue when it is freed;
// DequeueBitmap returns only once the main thread is not refreshing that bitmap.
class IBitmapMainThreadQueue {
 public:
  virtual ~IBitmapMainThreadQueue() = default;
  virtual void QueueBitmapForMainThread(void* bitmap) = 0;
  virtual void DequeueBitmap(void* bitmap) = 0;
};
// Returns the previous queue; null: nothing is queued.
IBitmapMainThreadQueue* SetBitmapMainThreadQueue(IBitmapMainThreadQueue* queue);
// Takes the queue away only when it is the one installed.
void RemoveBitmapMainThreadQueue(IBitmapMainThreadQueue* queue);
