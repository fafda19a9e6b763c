// A real peer of the Pusher channel protocol for the tests: pusher-js under node against
// the fake realtime server. Options come as one JSON argument; the peer prints one JSON
// line for everything it sees and ends when its standard input closes.
'use strict';

const Pusher = require('pusher-js');

const opts = JSON.parse(process.argv[2] || '{}');
const say = (line) => process.stdout.write(JSON.stringify(line) + '\n');

const pusher = new Pusher(opts.key, {
  cluster: 'mt1',
  wsHost: opts.host,
  wsPort: opts.port,
  forceTLS: false,
  enabledTransports: ['ws'],
  disableStats: true,
  activityTimeout: opts.activityTimeout,
  pongTimeout: opts.pongTimeout,
  channelAuthorization: {
    endpoint: opts.authEndpoint,
    transport: 'ajax',
    headers: { Authorization: 'Bearer ' + opts.token },
  },
});

pusher.connection.bind('state_change', (s) => say({ type: 'state', previous: s.previous, current: s.current }));
pusher.connection.bind('connected', () => say({ type: 'connected', socketId: pusher.connection.socket_id }));
pusher.connection.bind('message', (m) => {
  if (m.event === 'pusher:pong') say({ type: 'pong' });
  if (m.event === 'pusher:ping') say({ type: 'ping' });
});
pusher.connection.bind('error', (e) => say({ type: 'error', error: JSON.stringify(e) }));

const channel = pusher.subscribe(opts.channel);
channel.bind('pusher:subscription_succeeded', () => say({ type: 'subscribed', socketId: pusher.connection.socket_id }));
channel.bind('pusher:subscription_error', (e) => say({ type: 'subscription_error', status: e.status }));
channel.bind_global((name, data) => {
  if (!name.startsWith('pusher:')) say({ type: 'event', name, data });
});

process.stdin.on('end', () => {
  pusher.disconnect();
  process.exit(0);
});
process.stdin.resume();
