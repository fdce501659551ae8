"""A small Chrome DevTools Protocol client over --remote-debugging-pipe (file descriptors 3 and
4, one JSON message per NUL-terminated record). Standard library only."""
import json
import os
import select
import signal
import subprocess
import time


class BrowserGone(Exception):
    pass


class SessionLost(Exception):
    pass


def wait_for(probe, timeout, what):
    """Calls probe until it returns something true; raises TimeoutError naming what."""
    end = time.time() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.time() > end:
            raise TimeoutError('timed out waiting for ' + what)
        time.sleep(0.1)


class Browser:
    def __init__(self, argv, env, stderr_path):
        commands_read, self._write = os.pipe()
        self._read, events_write = os.pipe()

        def give_pipes():
            # Duplicate first: a pipe end may itself be 3 or 4, and dup2 onto the same number
            # would keep close-on-exec set.
            a, b = os.dup(commands_read), os.dup(events_write)
            os.dup2(a, 3)
            os.dup2(b, 4)

        with open(stderr_path, 'w') as stderr:
            self.process = subprocess.Popen(argv, env=env, preexec_fn=give_pipes, close_fds=False,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=stderr, start_new_session=True)
        os.close(commands_read)
        os.close(events_write)
        self._buffer = b''
        self._next_id = 0

    def _read_message(self, timeout):
        while b'\0' not in self._buffer:
            ready, _, _ = select.select([self._read], [], [], max(0.0, timeout))
            if not ready:
                raise TimeoutError('no message from the browser')
            chunk = os.read(self._read, 1 << 20)
            if not chunk:
                raise BrowserGone('the browser closed its pipe (exit %s)' % self.process.poll())
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b'\0', 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=15):
        self._next_id += 1
        request = {'id': self._next_id, 'method': method, 'params': params or {}}
        if session:
            request['sessionId'] = session
        os.write(self._write, json.dumps(request).encode() + b'\0')
        end = time.time() + timeout
        while True:
            try:
                reply = self._read_message(end - time.time())
            except TimeoutError:
                raise TimeoutError('no answer to %s within %ss' % (method, timeout))
            if session and reply.get('sessionId') == session and reply.get('method') in (
                    'Inspector.targetCrashed', 'Inspector.detached'):
                raise SessionLost(reply['method'])
            if reply.get('method') == 'Target.detachedFromTarget' and session and \
                    reply['params'].get('sessionId') == session:
                raise SessionLost('detached')
            if reply.get('id') == self._next_id:
                if 'error' in reply:
                    raise RuntimeError('%s: %s' % (method, reply['error'].get('message')))
                return reply.get('result', {})

    def targets(self, kind):
        # Tab targets are listed only when asked for by a filter.
        return self.send('Target.getTargets', {'filter': [{'type': kind}]})['targetInfos']

    def attach(self, target_id):
        session = self.send('Target.attachToTarget', {'targetId': target_id, 'flatten': True})['sessionId']
        # Evaluating right after attaching can crash an extension's renderer; enabling the
        # runtime and letting a waiting target run first avoids it.
        self.send('Runtime.enable', session=session, timeout=5)
        self.send('Runtime.runIfWaitingForDebugger', session=session, timeout=5)
        return session

    def evaluate(self, session, expression, timeout=10):
        result = self.send('Runtime.evaluate', {'expression': expression, 'awaitPromise': True,
                                                'returnByValue': True}, session=session, timeout=timeout)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise RuntimeError('script failed: %s' % details.get('exception', {}).get('description', details))
        return result['result'].get('value')

    def close(self):
        try:
            self.send('Browser.close', timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(5)
