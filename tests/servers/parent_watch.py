"""Shared by the test servers: stop by ourselves when the test that started us is gone."""
import os
import threading
import time


def start():
    parent = os.getppid()

    def watch():
        while True:
            time.sleep(0.5)
            if os.getppid() != parent:
                os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
