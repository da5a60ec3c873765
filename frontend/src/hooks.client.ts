import type { HandleClientError } from '@sveltejs/kit';

// A route that fails to load or render only reaches the console; the error page shows the rest.
export const handleError: HandleClientError = ({ error }) => {
	console.error(error);
};
